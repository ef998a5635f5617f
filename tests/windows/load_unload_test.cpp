// This test loads and unloads the DLL without end, as plug-in hosts and
// scripting runtimes use a DLL: 10,000 LoadLibrary/FreeLibrary cycles from one
// host process, every tenth with one call through an export and the block
// freed, and then a wait limit set, which the next of those cycles must get
// back as the limit in force after its load. Every answer must be the stand-in
// tool's exact echo, and after a warm-up the cycles may leave behind at most
// 64 KB of private memory and 2 handles in all, and not one TLS slot: a
// runtime that sets up state at each load and never gives it back shows here
// long before a host runs out. The host holds the system DLLs that the DLL
// imports, as it holds the C runtime and kernel32 already, so that each cycle
// loads and unloads the DLL itself: under Wine, loading the shell and its own
// imports again took two thirds of a cycle, and none of that is the DLL's
// state. It is a plain program: it prints what failed and returns non-zero.
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "endurance.h"
#include "operation_call.h"
#include "windows_test_support.h"

namespace {

constexpr int kCycles = 10000;
constexpr int kWarmUpCycles = 50;
constexpr int kCallEvery = 10;
constexpr long long kPrivateBytesGrowth = 64 * 1024;
constexpr long kHandleDrift = 2;

HMODULE loaded = nullptr;

void* loaded_export(const char* name) { return reinterpret_cast<void*>(GetProcAddress(loaded, name)); }

// Each call cycle sets a limit of its own, far longer than the stand-in takes.
unsigned long limit_of_cycle(int cycle) { return 60000 + static_cast<unsigned long>(cycle); }

// Sets `limit` through the loaded DLL and checks that the set before it, made
// through an earlier load, left `previous` in force.
bool set_limit_and_check_previous(int cycle, unsigned long limit, unsigned long previous) {
  const unsigned long in_force = tekvo::call_set_wait_limit(loaded_export(tekvo::kSetWaitLimitExport), limit);
  if (in_force == previous) return true;
  std::printf("cycle %d: the limit in force was %lu ms, not %lu ms\n", cycle, in_force, previous);
  return false;
}

}  // namespace

int main() {
  using tekvo::test::ProcessUsage;
  const std::wstring dll = (tekvo::test::binary_directory() / L"tekvo_DLL.dll").wstring();
  // The first cycle finds no limit, whatever the environment that started the
  // test held.
  SetEnvironmentVariableW(L"TEKVO_DLL_WAIT_LIMIT", nullptr);
  if (LoadLibraryW(L"shell32.dll") == nullptr) {
    std::printf("shell32.dll could not be loaded: error %lu\n", GetLastError());
    return 1;
  }
  ProcessUsage after_warm_up;
  ProcessUsage at_end;
  int failures = 0;
  double seconds = 0;
  {
    const tekvo::test::WorkingDirectory directory;
    directory.install_stand_in();
    const auto start = std::chrono::steady_clock::now();
    for (int cycle = 0; cycle < kCycles && failures < 10; ++cycle) {
      if (cycle == kWarmUpCycles) after_warm_up = tekvo::test::measure_process();
      loaded = LoadLibraryW(dll.c_str());
      if (loaded == nullptr) {
        std::printf("cycle %d: LoadLibrary failed with error %lu\n", cycle, GetLastError());
        ++failures;
        continue;
      }
      if (cycle % kCallEvery == 0) {
        if (!tekvo::test::call_and_check_echo(cycle / kCallEvery, loaded_export)) ++failures;
        const unsigned long previous = cycle == 0 ? 0 : limit_of_cycle(cycle - kCallEvery);
        if (!set_limit_and_check_previous(cycle, limit_of_cycle(cycle), previous)) ++failures;
      }
      if (!FreeLibrary(loaded)) {
        std::printf("cycle %d: FreeLibrary failed with error %lu\n", cycle, GetLastError());
        ++failures;
      }
    }
    at_end = tekvo::test::measure_process();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  std::printf("%d loads and unloads, %d calls, in %.1f s; %d failures\n", kCycles, kCycles / kCallEvery, seconds,
              failures);
  const bool flat = tekvo::test::usage_within(after_warm_up, at_end, {kHandleDrift, kPrivateBytesGrowth, 0});
  return failures == 0 && flat ? 0 : 1;
}
