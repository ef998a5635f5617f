#!/usr/bin/env bash
# Installs what is missing, then configures, builds and tests every preset:
# the native core, the same under ASan and UBSan, the 32-bit Windows DLL under
# Wine, the 64-bit one, and the 32-bit one built with clang; then the release
# built twice, signed with a throwaway certificate, and compared, and its
# signatures and ecosystem packages checked; the static analysis and a bounded
# run of each fuzzer. Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
presets=(${TEKVO_PRESETS:-native asan win32 win64 win32-clang})
for preset in "${presets[@]}"; do
  echo "=== ${preset} ==="
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}" -j "${jobs}"
  ctest --preset "${preset}" -j "${jobs}"
done
bash scripts/check-reproducible.sh
bash scripts/static-analysis.sh
bash scripts/fuzz.sh
# The benchmarks are not tests; a short run only checks that they still work.
bash scripts/bench.sh --smoke
