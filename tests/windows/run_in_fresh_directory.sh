#!/bin/sh
# Runs a Windows program under Wine as a host runs: in a fresh working
# directory that holds the export tool, while the program stays beside the DLL.
# Usage: run_in_fresh_directory.sh PREFIX DIRECTORY TOOL PROGRAM [ARG ...]
set -e
prefix=$1 directory=$2 tool=$3
shift 3
rm -rf "$directory"
mkdir -p "$directory"
cp "$tool" "$directory/"
cd "$directory"
exec "$(dirname "$0")/../../cmake/wine-run.sh" "$prefix" "$@"
