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
# The program's output goes through files: the first program of a prefix also
# starts Wine's server and system processes, which inherit its output and
# outlive it, and a caller reading a pipe (CTest) would wait for them.
output=$(mktemp)
errors=$(mktemp)
wine "$@" >"$output" 2>"$errors"
status=$?
cat "$output"
cat "$errors" >&2
rm -f "$output" "$errors"
exit $status
