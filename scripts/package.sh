#!/usr/bin/env bash
# Builds the release into out/ (emptied first): tekvo_DLL-<version>-win32.zip
# (the primary, 32-bit DLL) and tekvo_DLL-<version>-win64.zip, each with the
# DLL, the header, both import libraries, the CMake package, tekvo_query.exe,
# the stand-in tool, the examples, README and LICENSE; beside each ZIP the
# debug files of its binaries (tekvo_DLL-<version>-<arch>-debug/); and
# SHA256SUMS of all these files.
# The same commit gives the same bytes: the ZIP entries carry the time of the
# last commit, or SOURCE_DATE_EPOCH when that is set.
# Usage: scripts/package.sh     (TEKVO_JOBS sets the build's parallelism)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) ||
    { echo "package: not a git checkout; set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH

jobs=${TEKVO_JOBS:-$(nproc)}
rm -rf out
mkdir out
for preset in win32 win64; do
  echo "=== ${preset} ==="
  # --fresh: the release takes its settings from the presets and toolchain
  # files alone, not from what an earlier configure left in the cache.
  cmake --preset "${preset}" --fresh >/dev/null
  cmake --build --preset "${preset}" -j "${jobs}" \
    --target tekvo_DLL tekvo_DLL_msvc_import_library tekvo_query tekvo_exp_cmd
  cmake -DOUTPUT_DIRECTORY="$root/out" -P "build/${preset}/tekvo_package.cmake"
done
(cd out && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum >SHA256SUMS)
ls -l out
