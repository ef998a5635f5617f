// Finding where a line of the result file ends: at an LF, or at a 0x1A, which
// ends the data. Both are sought in the same pass, so each byte read is looked
// at once, and not through the C runtime's memchr, which is a plain byte loop
// in some runtimes; the same scan finds where an answer's text ends at a NUL.
#ifndef TEKVO_LINE_END_SCAN_H
#define TEKVO_LINE_END_SCAN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sse2.h"

namespace tekvo::line_end_scan {

inline constexpr char kLineFeed = '\n';
inline constexpr char kEndOfData = 0x1A;

// Byte by byte, for the bytes a wider scan has to look at one at a time: calls
// `visit` with each byte in [from, to) that is kFirst or kSecond, in order,
// until it returns false. Returns the byte it was last given then, or `to`.
template <char kFirst, char kSecond, typename Visit>
const char* visit_by_bytes(const char* from, const char* const to, Visit& visit) {
  for (; from != to; ++from) {
    if ((*from == kFirst || *from == kSecond) && !visit(from)) return from;
  }
  return to;
}

// Word at a time, for targets without SSE2: a byte of `word` equal to the byte
// repeated in `pattern` sets the high bit of some byte of the result, and no
// bit is set when there is no such byte.
using Word = std::uintptr_t;
inline constexpr Word kByteOnes = ~Word{0} / 0xFF;
inline constexpr Word kByteHighs = kByteOnes * 0x80;
constexpr Word matching_bytes(Word word, Word pattern) noexcept {
  const Word differences = word ^ pattern;
  return (differences - kByteOnes) & ~differences & kByteHighs;
}

// The same, two words at a time.
template <char kFirst, char kSecond, typename Visit>
const char* visit_by_words(const char* from, const char* const to, Visit&& visit) {
  constexpr Word firsts = kByteOnes * static_cast<unsigned char>(kFirst);
  constexpr Word seconds = kByteOnes * static_cast<unsigned char>(kSecond);
  while (static_cast<std::size_t>(to - from) >= 2 * sizeof(Word)) {
    Word first = 0;
    Word second = 0;
    std::memcpy(&first, from, sizeof first);
    std::memcpy(&second, from + sizeof first, sizeof second);
    // The words only tell that they hold one; their bytes say where.
    if ((matching_bytes(first, firsts) | matching_bytes(first, seconds) | matching_bytes(second, firsts) |
         matching_bytes(second, seconds)) != 0) {
      const char* const next = from + 2 * sizeof(Word);
      const char* const stopped = visit_by_bytes<kFirst, kSecond>(from, next, visit);
      if (stopped != next) return stopped;
    }
    from += 2 * sizeof(Word);
  }
  return visit_by_bytes<kFirst, kSecond>(from, to, visit);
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

// One bit for each of the 16 bytes at `at` that is either byte.
TEKVO_SSE2_FUNCTION inline unsigned matching_bytes(const char* at, __m128i firsts, __m128i seconds) noexcept {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, firsts), _mm_cmpeq_epi8(bytes, seconds))));
}

// The same, 32 bytes at a time; only where sse2_present().
template <char kFirst, char kSecond, typename Visit>
TEKVO_SSE2_FUNCTION const char* visit_by_sse2(const char* from, const char* const to, Visit&& visit) {
  const __m128i firsts = _mm_set1_epi8(kFirst);
  const __m128i seconds = _mm_set1_epi8(kSecond);
  for (; to - from >= 32; from += 32) {
    for (unsigned found = matching_bytes(from, firsts, seconds) | matching_bytes(from + 16, firsts, seconds) << 16;
         found != 0; found &= found - 1) {
      const char* const at = from + lowest_set_bit(found);
      if (!visit(at)) return at;
    }
  }
  return visit_by_bytes<kFirst, kSecond>(from, to, visit);
}
#endif

// visit_by_words or visit_by_sse2, the fastest this processor has.
template <char kFirst, char kSecond, typename Visit>
const char* visit_either(const char* from, const char* to, Visit&& visit) {
#if defined(TEKVO_SSE2)
  if (sse2_present()) return visit_by_sse2<kFirst, kSecond>(from, to, visit);
#endif
  return visit_by_words<kFirst, kSecond>(from, to, visit);
}

// Each LF or 0x1A, as visit_by_words gives them.
template <typename Visit>
const char* visit_line_ends(const char* from, const char* to, Visit&& visit) {
  return visit_either<kLineFeed, kEndOfData>(from, to, visit);
}

// The first NUL in [from, to), or `to`.
inline const char* first_nul(const char* from, const char* to) {
  return visit_either<'\0', '\0'>(from, to, [](const char*) { return false; });
}

}  // namespace tekvo::line_end_scan

#endif
