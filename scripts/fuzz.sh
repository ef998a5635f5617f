#!/usr/bin/env bash
# Builds the fuzzers (preset "fuzz") and runs each for a bounded time, starting
# from seeds written from the test tables and from the corpus kept in
# build/fuzz/corpus by earlier runs. A crash input lands in build/fuzz/crashes
# and fails the script.
# fuzz_program_file runs half as long as the others: the format it reads has
# few paths through it, which half the time covers as well. The fuzzers run
# side by side, one on each processor.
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

# Runs fuzzer $1 for its time; prints its figures, or its log's end and the
# crash input's place when it failed.
run_fuzzer() {
  local target=$1 target_seconds=$seconds status=0
  if [ "$target" = fuzz_program_file ]; then target_seconds=$(( (seconds + 1) / 2 )); fi
  mkdir -p "$build/corpus/$target"
  ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/bin/$target" -max_total_time="$target_seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" \
    "$build/corpus/$target" "$build/seeds/$target" 2>"$build/$target.log" || status=$?
  echo "=== $target, ${target_seconds} s ==="
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$build/$target.log" >&2
    echo "fuzz: $target failed; the input is in $build/crashes/" >&2
    return 1
  fi
  grep -E '^stat::number_of_executed_units|^stat::new_units_added|^Done' "$build/$target.log" || true
}

# Each fuzzer is one process of one thread: they run side by side, as many
# at once as there are processors, so that each still has a processor of its
# own for its whole time.
processors=$(nproc)
fuzzers=()
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$processors" ]; do wait -n || true; done
  run_fuzzer "$target" &
  fuzzers+=($!)
done
status=0
for fuzzer in "${fuzzers[@]}"; do
  wait "$fuzzer" || status=1
done
exit "$status"
