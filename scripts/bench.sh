#!/usr/bin/env bash
# Runs the benchmarks: the core natively (Google Benchmark) and the 32-bit DLL
# under Wine. Each subject runs alternately with its baseline in the same run
# and is judged by the ratio of the medians; every ratio is printed with its
# bound and PASS or FAIL, and the exit status is non-zero when one fails.
#
# Usage: scripts/bench.sh [--smoke]
#   --smoke   tiny sizes and few runs: only checks that the benchmarks still
#             work (verdicts are printed but do not fail the run)
# The result files (about 3.3 GB for a full run) go to a temporary directory
# under ${TMPDIR:-/tmp}, deleted at the end. The presets run are those of
# $TEKVO_PRESETS (default "native win32") that have benchmarks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

mode=()
needed_mib=3500
if [ "${1:-}" = "--smoke" ]; then
  mode=(--smoke)
  needed_mib=16
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tekvo-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
free_mib=$(df -Pm "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_mib" -lt "$needed_mib" ]; then
  echo "bench: $needed_mib MiB needed in $work, $free_mib MiB free" >&2
  exit 1
fi

jobs=4
status=0
for preset in ${TEKVO_PRESETS:-native win32}; do
  case "$preset" in
    native)
      echo "=== benchmarks: native ==="
      cmake --preset native -DTEKVO_BUILD_BENCHMARKS=ON >/dev/null
      cmake --build --preset native -j "$jobs" --target tekvo_bench >/dev/null
      build/native/bin/tekvo_bench --dir "$work" "${mode[@]}" --benchmark_color=false || status=1
      ;;
    win32)
      echo "=== benchmarks: win32 under Wine ==="
      cmake --preset win32 -DTEKVO_BUILD_BENCHMARKS=ON >/dev/null
      cmake --build --preset win32 -j "$jobs" --target tekvo_bench_windows >/dev/null
      prefix="$root/build/win32/wineprefix"
      [ -f "$prefix/system.reg" ] || cmake/wine-run.sh "$prefix" --init
      # The host runs beside the DLL and the stand-in tool; Wine sees / as Z:.
      (cd build/win32/bin && "$root/cmake/wine-run.sh" "$prefix" tekvo_bench_windows.exe --dir "Z:$work" "${mode[@]}") ||
        status=1
      ;;
  esac
done
exit $status
