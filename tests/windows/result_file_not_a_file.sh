#!/bin/sh
# A FIFO made on the Linux side as data\temp.log stands for a pipe or a device
# behind the result file's name: a call through tekvo_query.exe must answer
# {"code": "-2"} with its notice at once, not wait for a writer, print its
# cause on standard error, and --check and --explain must say why.
# Usage: result_file_not_a_file.sh PREFIX DIRECTORY QUERY_HOST
set -eu
prefix=$1 directory=$2 host=$3
run="$(dirname "$0")/../../cmake/wine-run.sh"
rm -rf "$directory"
mkdir -p "$directory/data"
mkfifo "$directory/data/temp.log"
# The stand-in tool runs and writes nothing, so that the FIFO alone decides.
cp "$(dirname "$host")/tekvo_exp_cmd.exe" "$directory/"
printf '* no-file\n' > "$directory/tekvo_exp_cmd.answers"
cd "$directory"
answer=$(timeout 60 "$run" "$prefix" "$host" get_nsrjbxx_ukey x 2>cause.txt | od -An -tx1 | tr -d ' \n')
# The host must print the notice 文件打开失败！ in GBK with CR LF, then
# {"code": "-2"} and CR LF.
expected=cec4bcfeb4f2bfaacaa7b0dca3a10d0a7b22636f6465223a20222d32227d0d0a
if [ "$answer" != "$expected" ]; then
  echo "the call answered (hex) $answer, not $expected" >&2
  exit 1
fi
# Its record, on the host's standard error, names what it found.
if ! grep -q '"cause": "result_not_a_file", "system_error": 222, "tool_exit_code": 0,' cause.txt; then
  echo "the call's cause: $(cat cause.txt)" >&2
  exit 1
fi
# --check must name the FIFO as what makes every call answer -2.
checked=$(timeout 60 "$run" "$prefix" "$host" --check || true)
case "$checked" in
  *'problem  leftover   '*'\data\temp.log is not a file on disk (a pipe, a device or a link to one): every call answers {"code": "-2"} at once. Remove it.'*) ;;
  *) echo "--check says: $checked" >&2; exit 1 ;;
esac
explained=$(timeout 60 "$run" "$prefix" "$host" --explain 'data\temp.log' || true)
case "$explained" in
  *"it is not a file on disk"*) ;;
  *) echo "--explain says: $explained" >&2; exit 1 ;;
esac
echo "a FIFO as the result file: {\"code\": \"-2\"} with its notice at once, and --check and --explain name it"
