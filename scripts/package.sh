#!/usr/bin/env bash
# Builds the release into out/ (emptied first): tekvo_DLL-<version>-win32.zip
# (the primary, 32-bit DLL) and tekvo_DLL-<version>-win64.zip, each with the
# DLL, the header, both import libraries, the CMake package, tekvo_query.exe,
# the stand-in tool, the examples, README and LICENSE; beside each ZIP the
# debug files of its binaries (tekvo_DLL-<version>-<arch>-debug/); the
# packages of each host ecosystem, made from the ZIPs' files
# (scripts/ecosystem_packages.py: npm, NuGet, Python wheels, a jar); and
# SHA256SUMS of all these files.
# When the environment names a certificate (scripts/sign.sh), every DLL and
# EXE is signed with Authenticode before it is packed, so that each package
# and SHA256SUMS carry the signed files.
# The same commit gives the same bytes: the entries and the signatures carry
# the time of the last commit, or SOURCE_DATE_EPOCH when that is set (a time
# stamp from a server, when one is named, differs from build to build).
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
version=$(sed -n 's/^ *VERSION \([0-9][0-9.]*\)$/\1/p' CMakeLists.txt | head -1)
python3 scripts/ecosystem_packages.py "$root" "$root/out" "$version"
(cd out && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum >SHA256SUMS)
ls -l out
