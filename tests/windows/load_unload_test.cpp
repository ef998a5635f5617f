// Loading and unloading without end, as plug-in hosts and scripting runtimes
// use a DLL: 10,000 LoadLibrary/FreeLibrary cycles from one host process,
// every tenth with one call through an export and the block freed. Every
// answer must be the stand-in tool's exact echo, and after a warm-up the
// cycles may leave behind at most 64 KB of private memory and 2 handles in
// all, and not one TLS slot: a runtime that sets up state at each load and
// never gives it back shows here long before a host runs out.
// A plain program: it prints what failed and returns non-zero.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "endurance.h"
#include "windows_test_support.h"

namespace {

constexpr int kCycles = 10000;
constexpr int kWarmUpCycles = 50;
constexpr int kCallEvery = 10;
constexpr long long kPrivateBytesGrowth = 64 * 1024;
constexpr long kHandleGrowth = 2;

HMODULE loaded = nullptr;

void* loaded_export(const char* name) { return reinterpret_cast<void*>(GetProcAddress(loaded, name)); }

}  // namespace

int main() {
  using tekvo::test::ProcessUsage;
  const std::wstring dll = (tekvo::test::binary_directory() / L"tekvo_DLL.dll").wstring();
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
      if (cycle % kCallEvery == 0 && !tekvo::test::call_and_check_echo(cycle / kCallEvery, loaded_export))
        ++failures;
      if (!FreeLibrary(loaded)) {
        std::printf("cycle %d: FreeLibrary failed with error %lu\n", cycle, GetLastError());
        ++failures;
      }
    }
    at_end = tekvo::test::measure_process();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  const long handle_change = at_end.handles - after_warm_up.handles;
  const long long private_change = at_end.private_bytes - after_warm_up.private_bytes;
  const long slots_taken = after_warm_up.free_tls_slots - at_end.free_tls_slots;
  std::printf("%d loads and unloads, %d calls, in %.1f s; %d failures\n", kCycles, kCycles / kCallEvery, seconds,
              failures);
  std::printf("handles after warm-up %ld, at end %ld (change %ld, bound +%ld)\n", after_warm_up.handles,
              at_end.handles, handle_change, kHandleGrowth);
  std::printf("private bytes after warm-up %lld, at end %lld (change %lld, bound +%lld)\n",
              after_warm_up.private_bytes, at_end.private_bytes, private_change, kPrivateBytesGrowth);
  std::printf("free TLS slots after warm-up %ld, at end %ld (taken %ld, bound 0)\n", after_warm_up.free_tls_slots,
              at_end.free_tls_slots, slots_taken);
  const bool measured = after_warm_up.handles > 0 && after_warm_up.private_bytes > 0 && after_warm_up.free_tls_slots > 0;
  const bool flat = handle_change <= kHandleGrowth && private_change <= kPrivateBytesGrowth && slots_taken <= 0;
  if (!measured) std::printf("the handles, the private bytes or the TLS slots could not be measured\n");
  return failures == 0 && measured && flat ? 0 : 1;
}
