#!/bin/sh
# Runs a command on a terminal that script(1) gives it, for a program that
# needs one: Wine gives a program a console only on a terminal. script runs
# one command line through the shell, so the command and its arguments are
# written, each quoted whole, into a file that the shell runs; they may hold
# blanks and any other character.
# Usage: on_a_terminal.sh COMMAND [ARG ...]
set -eu
command_file=$(mktemp)
trap 'rm -f "$command_file"' EXIT
{
  printf 'exec'
  for argument in "$@"; do
    printf " '%s'" "$(printf '%s' "$argument" | sed "s/'/'\\\\''/g")"
  done
  printf '\n'
} >"$command_file"
script -qec "sh $command_file" /dev/null
