// This header tells whether the scans of the core may use SSE2. They always
// may on x86-64; a 32-bit build for any x86 processor uses it where the
// processor has it, which is asked once. TEKVO_SSE2 is defined where SSE2 code
// is compiled at all; functions that use it carry TEKVO_SSE2_FUNCTION and run
// only where sse2_present().
#ifndef TEKVO_SSE2_H
#define TEKVO_SSE2_H

#include <atomic>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define TEKVO_SSE2 1
#define TEKVO_SSE2_FUNCTION
#elif defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
#define TEKVO_SSE2 1
#define TEKVO_SSE2_IF_PRESENT 1
#define TEKVO_SSE2_FUNCTION __attribute__((target("sse2")))
#include <cpuid.h>
#endif
#if defined(TEKVO_SSE2)
#include <emmintrin.h>
#if defined(_MSC_VER)
#include <intrin.h>
#endif
#endif

namespace tekvo {

#if defined(TEKVO_SSE2)
inline bool sse2_present() noexcept {
#if defined(TEKVO_SSE2_IF_PRESENT)
  // The processor is asked once and its answer kept; two threads that meet
  // here first both ask, and get the same answer. (A guarded static would
  // need the C++ runtime, which the DLL does not carry.)
  enum : int { kNotAsked, kPresent, kAbsent };
  static std::atomic<int> known{kNotAsked};
  int answer = known.load(std::memory_order_relaxed);
  if (answer == kNotAsked) {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    answer = __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (edx & bit_SSE2) != 0 ? kPresent : kAbsent;
    known.store(answer, std::memory_order_relaxed);
  }
  return answer == kPresent;
#else
  return true;
#endif
}
#endif

}  // namespace tekvo

#endif
