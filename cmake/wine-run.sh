#!/bin/sh
# Runs a Windows program under Wine in the build tree's private prefix.
# Usage: wine-run.sh PREFIX PROGRAM [ARG ...]
#        wine-run.sh PREFIX --init [TEMPLATE]
#          (makes the prefix before the tests: a copy of TEMPLATE, which is
#          made first where this Wine has not made it, or without TEMPLATE a
#          prefix made in place)
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine has no display here; programs must not try to open one.
unset DISPLAY WAYLAND_DISPLAY
# Every console program started with a console of its own also starts Wine's
# console host, which loads the system's fonts for its window: reading
# fontconfig's configuration and font folders takes a fifth of the processor
# time of each such start. No test shows text in a window, so fontconfig is
# given no fonts; Wine keeps its own.
export FONTCONFIG_FILE="$(cd "$(dirname "$0")" && pwd)/wine-fonts.conf"

# Makes the prefix $1 in place and waits until Wine has finished with it.
make_prefix() {
  WINEPREFIX=$1 wineboot -i >/dev/null 2>&1
  WINEPREFIX=$1 wineserver -w
}

if [ "$1" = "--init" ]; then
  template=${2:-}
  if [ -z "$template" ]; then
    make_prefix "$prefix"
    exit
  fi
  set -e
  # Making a prefix keeps Wine busy for many seconds; a copy takes one. The
  # build trees side by side share one template, made once under a lock by
  # the first that needs it and made again by a new Wine. A prefix that is
  # there already stays, as Wine updates its own prefixes.
  made_by=$(wine --version)
  if [ "$(cat "$prefix/.made-by" 2>/dev/null)" = "$made_by" ]; then
    exit 0
  fi
  mkdir -p "$(dirname "$template")"
  (
    flock 9
    if [ "$(cat "$template/.made-by" 2>/dev/null)" != "$made_by" ]; then
      rm -rf "$template" "$template.new"
      make_prefix "$template.new"
      echo "$made_by" >"$template.new/.made-by"
      mv "$template.new" "$template"
    fi
  ) 9>"$template.lock"
  wineserver -k 2>/dev/null || true
  rm -rf "$prefix" "$prefix.new"
  mkdir -p "$prefix.new"
  # Wine's own DLLs, nearly all of a prefix, are only ever read: they are
  # linked, not copied, which saves a gigabyte of disk for each prefix.
  tar -C "$template" --exclude=./drive_c/windows/system32 --exclude=./drive_c/windows/syswow64 -cf - . |
    tar -C "$prefix.new" -xf -
  cp -al "$template/drive_c/windows/system32" "$template/drive_c/windows/syswow64" "$prefix.new/drive_c/windows/"
  mv "$prefix.new" "$prefix"
  exit 0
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
