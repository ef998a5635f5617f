// The long run makes 5,000 consecutive calls through the real DLL, cycling
// through all ten exports against the stand-in tool. Every answer must be the
// tool's exact echo, and after a warm-up the process's handle count, private
// bytes and free TLS slots must stay flat: a handle or a block lost per call
// would show here. It is a plain program: it prints what failed and returns
// non-zero.
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "endurance.h"
#include "windows_test_support.h"

namespace {

constexpr int kCalls = 5000;
constexpr int kWarmUpCalls = 50;
// The handle count may drift by a few through lazily created objects of the
// system's own. Private bytes may grow a little by heap fragmentation, but an
// answer block (about 100 bytes) lost per call would add about half a MiB over
// the run; under Wine the change measures 0.
constexpr long kHandleDrift = 5;
constexpr long long kPrivateBytesGrowth = 256 * 1024;

}  // namespace

int main() {
  using tekvo::test::ProcessUsage;
  // Usage is measured inside the scope; the directory goes with it.
  ProcessUsage after_warm_up;
  ProcessUsage at_end;
  int failures = 0;
  double seconds = 0;
  tekvo::test::load_library(GetStdHandle(STD_OUTPUT_HANDLE));
  {
    const tekvo::test::WorkingDirectory directory;
    directory.install_stand_in();
    const auto start = std::chrono::steady_clock::now();
    for (int call = 0; call < kCalls && failures < 10; ++call) {
      if (call == kWarmUpCalls) after_warm_up = tekvo::test::measure_process();
      if (!tekvo::test::call_and_check_echo(call, tekvo::test::export_address)) ++failures;
    }
    at_end = tekvo::test::measure_process();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  std::printf("%d calls in %.1f s (%.1f ms each), %d wrong answers\n", kCalls, seconds, seconds * 1000 / kCalls,
              failures);
  const bool flat = tekvo::test::usage_within(after_warm_up, at_end, {kHandleDrift, kPrivateBytesGrowth, 0});
  return failures == 0 && flat ? 0 : 1;
}
