#!/usr/bin/env bash
# Builds the fuzzers (preset "fuzz") and runs each for a bounded time, starting
# from seeds written from the test tables and from the corpus kept in
# build/fuzz/corpus by earlier runs. A crash input lands in build/fuzz/crashes
# and fails the script.
# fuzz_program_file runs half as long as the others: the format it reads has
# few paths through it, which half the time covers as well.
# Usage: scripts/fuzz.sh [SECONDS_PER_FUZZER]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
targets=(fuzz_compose fuzz_collect fuzz_program_file)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 4 --target "${targets[@]}" write_seeds >/dev/null

build=build/fuzz
rm -rf "$build/seeds"
"$build/bin/write_seeds" "$build/seeds"
mkdir -p "$build/crashes"
for target in "${targets[@]}"; do
  target_seconds=$seconds
  if [ "$target" = fuzz_program_file ]; then target_seconds=$(( (seconds + 1) / 2 )); fi
  mkdir -p "$build/corpus/$target"
  echo "=== $target, ${target_seconds} s ==="
  ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/bin/$target" -max_total_time="$target_seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" \
    "$build/corpus/$target" "$build/seeds/$target" 2>"$build/$target.log" || {
      tail -n 60 "$build/$target.log" >&2
      echo "fuzz: $target failed; the input is in $build/crashes/" >&2
      exit 1
    }
  grep -E '^stat::number_of_executed_units|^stat::new_units_added|^Done' "$build/$target.log" || true
done
