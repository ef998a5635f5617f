#!/usr/bin/env bash
# Runs the static analysis of src/ and tools/: clang-tidy with the checks of
# .clang-tidy, then cppcheck. Any finding fails the script.
#
# clang-tidy reads each file as both builds compile it: the native compile
# database (core, POSIX layer, stand-in tool) and the win32 one (the same core
# with the Windows layer, the DLL's entry point and the command-line host,
# seen through the mingw-w64 headers for the i686 target).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset native >/dev/null
cmake --preset win32 >/dev/null

# Lists the sources of a compile database that lie under src/ or tools/, once
# each (CMake writes one absolute "file" per entry and line). The checkout's
# path goes into the pattern with sed's special characters escaped.
root_pattern=$(printf '%s\n' "$PWD" | sed 's/[][\\.*^$,]/\\&/g')
sources_of() {
  sed -n 's,^ *"file": "'"$root_pattern"'/\(\(src\|tools\)/[^"]*\)".*,\1,p' "$1" | awk '!seen[$0]++'
}

# clang reads the mingw-w64 C++ headers from where the cross g++ finds them.
mingw_include_args=()
while read -r dir; do
  mingw_include_args+=("--extra-arg=-isystem$dir")
done < <(echo | i686-w64-mingw32-g++-posix -xc++ -E -v - 2>&1 |
         sed -n '/#include <...> search starts here/,/End of search list/p' | grep '/c++' | sed 's/^ *//')

# Runs clang-tidy over the files on standard input, four at a time, without
# its count of the (filtered) warnings in system headers.
tidy() {
  local log status=0
  log=$(mktemp)
  xargs -P 4 -n 1 clang-tidy --quiet "$@" >"$log" 2>&1 || status=1
  grep -v '^[0-9]* warnings\? generated\.$' "$log" || true
  rm -f "$log"
  return "$status"
}

status=0
echo "=== clang-tidy ==="
tidy -p build/native < <(sources_of build/native/compile_commands.json) || status=1
tidy -p build/win32 --extra-arg=--target=i686-w64-mingw32 --extra-arg=-nostdinc++ "${mingw_include_args[@]}" \
  < <(sources_of build/win32/compile_commands.json) || status=1

echo "=== cppcheck ==="
# useStlAlgorithm is style advice: a loop of push_back reads plainer than
# std::transform with a back_inserter. System headers are not analysed.
cppcheck --std=c++17 --language=c++ --enable=warning,style,performance,portability \
  --inline-suppr --error-exitcode=1 --quiet -I src -I include \
  --suppress=missingIncludeSystem --suppress=useStlAlgorithm src tools || status=1

if [ "$status" -ne 0 ]; then
  echo "static analysis: findings above" >&2
fi
exit "$status"
