#!/usr/bin/env bash
# Installs what is missing, then configures, builds and tests every preset:
# the native core, the same under ASan and UBSan, the 32-bit Windows DLL under
# Wine, the 64-bit one, and the 32-bit one built with clang; then the release
# built twice, signed with a throwaway certificate, and compared, and its
# signatures and ecosystem packages checked; the static analysis and a bounded
# run of each fuzzer. Exits non-zero on the first failure.
#
# The Windows presets' tests take minutes of Wine starting processes; the
# build of the next preset runs meanwhile, at a lower priority, so that it
# takes only what the tests leave idle. One preset's tests run at a time, in
# the background, their lines marked with the preset. The release builds and
# the static analysis (which reads the win32 tree's compile commands) run,
# also at the lower priority, beside the last preset's tests; the fuzzers and
# the benchmarks (which build in the win32 tree) come after all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
presets=(${TEKVO_PRESETS:-native asan win32 win64 win32-clang})

# The background tests get a process group of their own (set -m), so that a
# failure elsewhere ends them with their Wine programs.
set -m
tests_pid=
tests_preset=
trap '[ -z "$tests_pid" ] || kill -- "-$tests_pid" 2>/dev/null || true' EXIT

# Starts the tests of Windows preset $1 in the background. They read nothing,
# and a background group that read a terminal would be stopped. One test more
# than processors runs at a time: a call's tool and Wine's console host start
# one after the other, and the tests that wait for a tool of theirs leave a
# processor idle that another test's call can use (on two processors the
# win32 tests took 718 s in place of 754 s).
start_tests() {
  (ctest --preset "$1" -j "$((jobs + 1))" </dev/null 2>&1 | sed -u "s/^/[$1] /") &
  tests_pid=$!
  tests_preset=$1
}

# Waits for the background tests, where some run; fails with them.
wait_for_tests() {
  [ -n "$tests_pid" ] || return 0
  local status=0
  wait "$tests_pid" || status=$?
  tests_pid=
  if [ "$status" -ne 0 ]; then
    echo "=== ${tests_preset}: tests failed ===" >&2
    return "$status"
  fi
  echo "=== ${tests_preset}: tests passed ==="
}

for preset in "${presets[@]}"; do
  echo "=== ${preset} ==="
  nice -n 10 cmake --preset "${preset}" >/dev/null
  nice -n 10 cmake --build --preset "${preset}" -j "${jobs}"
  case "${preset}" in
    win*)
      wait_for_tests
      start_tests "${preset}"
      ;;
    *) ctest --preset "${preset}" -j "${jobs}" ;;
  esac
done
echo "=== check-reproducible ==="
nice -n 10 bash scripts/check-reproducible.sh
if [ "$tests_preset" = win32 ]; then wait_for_tests; fi
echo "=== static-analysis ==="
nice -n 10 bash scripts/static-analysis.sh
wait_for_tests
echo "=== fuzz ==="
bash scripts/fuzz.sh
# The benchmarks are not tests; a short run only checks that they still work.
echo "=== bench ==="
bash scripts/bench.sh --smoke
