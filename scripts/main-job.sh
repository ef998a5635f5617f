#!/usr/bin/env bash
# Builds the 32-bit DLL, the stand-in export tool and the command-line host,
# then runs one real query under Wine and prints the tool's answer.
# Usage: scripts/main-job.sh [OPERATION ARG ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$(nproc)" --target tekvo_DLL tekvo_exp_cmd tekvo_query >/dev/null

if [ $# -eq 0 ]; then
  set -- get_nsrjbxx 91110000600037341L 2026
fi
# The tool runs in, and writes its result file under, the current directory.
cd "$root/build/win32/bin"
exec "$root/cmake/wine-run.sh" "$root/build/win32/wineprefix" tekvo_query.exe "$@"
