#!/bin/sh
# Runs a command and compares its standard output, line ends aside, with a
# file of the expected lines; shows the difference when they differ. Fails
# also when the command does.
# Usage: expect_output.sh EXPECTED COMMAND [ARG ...]
expected=$1
shift
output=$(mktemp)
trap 'rm -f "$output" "$output.lf"' EXIT
"$@" >"$output"
status=$?
tr -d '\r' <"$output" >"$output.lf"
diff -u "$expected" "$output.lf" || exit 1
if [ "$status" -ne 0 ]; then
  echo "the command ended with status $status" >&2
  exit "$status"
fi
