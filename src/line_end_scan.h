// These scans find where a line of the result file ends: at an LF, or at a
// 0x1A, which ends the data. One pass looks for both, so that each byte read is
// looked at once; the scans do not call the C runtime's memchr, which is a
// plain byte loop in some runtimes. The same scans find where an answer's text
// ends at its first NUL.
//
// A scan calls `visit` with each byte sought, in order, until `visit` returns
// false, and hands back where it stopped together with `visit` as it then
// stands. The scan takes `visit` by value and works on that copy of its own,
// because the compiler then keeps the visitor's state in registers from one
// find to the next; state reached through a reference is stored and loaded
// again at every find, as a store through any other reference might have
// changed it. In a result file a find is a line, and in a file of short lines
// that cost is most of the reading.
#ifndef TEKVO_LINE_END_SCAN_H
#define TEKVO_LINE_END_SCAN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sse2.h"

namespace tekvo::line_end_scan {

inline constexpr char kLineFeed = '\n';
inline constexpr char kEndOfData = 0x1A;

// ScanEnd tells where a scan stopped (at the byte that `visit` returned false
// for, or at the end of the bytes), and holds the visitor as it stood then.
template <typename Visit>
struct ScanEnd {
  const char* stopped;
  Visit visit;
};

// This scan looks at one byte at a time; the wider scans use it for the bytes
// that they cannot take as a whole word or vector, and hand it their own copy
// of the visitor. It calls `visit` with each byte in [from, to) that is kFirst
// or kSecond, in order, until `visit` returns false, and returns the byte that
// `visit` was last given then, or `to`.
template <char kFirst, char kSecond, typename Visit>
const char* visit_by_bytes(const char* from, const char* const to, Visit& visit) {
  for (; from != to; ++from) {
    if ((*from == kFirst || *from == kSecond) && !visit(from)) return from;
  }
  return to;
}

// A processor without SSE2 compares a machine word at a time: a byte of `word`
// that equals the byte repeated in `pattern` sets the high bit of some byte of
// the result, and no bit is set when `word` holds no such byte.
using Word = std::uintptr_t;
inline constexpr Word kByteOnes = ~Word{0} / 0xFF;
inline constexpr Word kByteHighs = kByteOnes * 0x80;
constexpr Word matching_bytes(Word word, Word pattern) noexcept {
  const Word differences = word ^ pattern;
  return (differences - kByteOnes) & ~differences & kByteHighs;
}

// This scan takes two words at a time, for processors without SSE2.
template <char kFirst, char kSecond, typename Visit>
ScanEnd<Visit> visit_by_words(const char* from, const char* const to, Visit visit) {
  constexpr Word firsts = kByteOnes * static_cast<unsigned char>(kFirst);
  constexpr Word seconds = kByteOnes * static_cast<unsigned char>(kSecond);
  while (static_cast<std::size_t>(to - from) >= 2 * sizeof(Word)) {
    Word first = 0;
    Word second = 0;
    std::memcpy(&first, from, sizeof first);
    std::memcpy(&second, from + sizeof first, sizeof second);
    // The words only tell that they hold a byte sought; their bytes are then
    // looked at one by one to find where.
    if ((matching_bytes(first, firsts) | matching_bytes(first, seconds) | matching_bytes(second, firsts) |
         matching_bytes(second, seconds)) != 0) {
      const char* const next = from + 2 * sizeof(Word);
      const char* const stopped = visit_by_bytes<kFirst, kSecond>(from, next, visit);
      if (stopped != next) return {stopped, visit};
    }
    from += 2 * sizeof(Word);
  }
  return {visit_by_bytes<kFirst, kSecond>(from, to, visit), visit};
}

#if defined(TEKVO_SSE2)
inline unsigned lowest_set_bit(unsigned mask) noexcept {
#if defined(_MSC_VER)
  unsigned long index = 0;
  _BitScanForward(&index, mask);
  return static_cast<unsigned>(index);
#else
  return static_cast<unsigned>(__builtin_ctz(mask));
#endif
}

// Each of the 16 bytes at `at` that is either byte sets its own bit of the
// result.
TEKVO_SSE2_FUNCTION inline unsigned matching_bytes(const char* at, __m128i firsts, __m128i seconds) noexcept {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, firsts), _mm_cmpeq_epi8(bytes, seconds))));
}

// This scan takes 32 bytes at a time with SSE2. It runs only where
// sse2_present() says that the processor has SSE2.
template <char kFirst, char kSecond, typename Visit>
TEKVO_SSE2_FUNCTION ScanEnd<Visit> visit_by_sse2(const char* from, const char* const to, Visit visit) {
  const __m128i firsts = _mm_set1_epi8(kFirst);
  const __m128i seconds = _mm_set1_epi8(kSecond);
  for (; to - from >= 32; from += 32) {
    for (unsigned found = matching_bytes(from, firsts, seconds) | matching_bytes(from + 16, firsts, seconds) << 16;
         found != 0; found &= found - 1) {
      const char* const at = from + lowest_set_bit(found);
      if (!visit(at)) return {at, visit};
    }
  }
  return {visit_by_bytes<kFirst, kSecond>(from, to, visit), visit};
}
#endif

// This picks the fastest scan that this processor has: visit_by_sse2 where it
// has SSE2, visit_by_words where it has not.
template <char kFirst, char kSecond, typename Visit>
ScanEnd<Visit> visit_by_fastest_scan(const char* from, const char* to, Visit visit) {
#if defined(TEKVO_SSE2)
  if (sse2_present()) return visit_by_sse2<kFirst, kSecond>(from, to, visit);
#endif
  return visit_by_words<kFirst, kSecond>(from, to, visit);
}

// visit_line_ends visits each LF and 0x1A in [from, to), as
// visit_by_fastest_scan finds them.
template <typename Visit>
ScanEnd<Visit> visit_line_ends(const char* from, const char* to, Visit visit) {
  return visit_by_fastest_scan<kLineFeed, kEndOfData>(from, to, visit);
}

// first_nul returns the first NUL in [from, to), or `to` when there is none.
inline const char* first_nul(const char* from, const char* to) {
  return visit_by_fastest_scan<'\0', '\0'>(from, to, [](const char*) { return false; }).stopped;
}

}  // namespace tekvo::line_end_scan

#endif
