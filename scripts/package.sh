#!/usr/bin/env bash
# Builds the release packages: out/tekvo_DLL-<version>-win32.zip (the primary,
# 32-bit DLL) and out/tekvo_DLL-<version>-win64.zip, each with the DLL, the
# header, both import libraries, tekvo_query.exe, the stand-in tool, the C
# example, README and LICENSE.
# Usage: scripts/package.sh     (TEKVO_JOBS sets the build's parallelism)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

jobs=${TEKVO_JOBS:-$(nproc)}
mkdir -p out
for preset in win32 win64; do
  echo "=== ${preset} ==="
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}" -j "${jobs}" \
    --target tekvo_DLL tekvo_DLL_msvc_import_library tekvo_query tekvo_exp_cmd
  cpack --config "build/${preset}/CPackConfig.cmake" -B "$root/out"
done
rm -rf out/_CPack_Packages
ls -l out/*.zip
