#!/bin/sh
# Runs a Windows program under Wine in the build tree's private prefix.
# Usage: wine-run.sh PREFIX PROGRAM [ARG ...]
#        wine-run.sh PREFIX --init     (creates the prefix, once, before the tests)
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine has no display here; programs must not try to open one.
unset DISPLAY WAYLAND_DISPLAY
if [ "$1" = "--init" ]; then
  wineboot -i >/dev/null 2>&1
  exec wineserver -w
fi
# Start the prefix's server detached from this test's output: a server that
# inherits the pipe would keep CTest waiting for it after the test has ended.
wineserver </dev/null >/dev/null 2>&1 || true
exec wine "$@"
