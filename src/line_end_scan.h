// Finding where a line of the result file ends: at an LF, or at a 0x1A, which
// ends the data. Both are sought in the same pass, so each byte read is looked
// at once, and not through the C runtime's memchr, which is a plain byte loop
// in some runtimes.
#ifndef TEKVO_LINE_END_SCAN_H
#define TEKVO_LINE_END_SCAN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define TEKVO_LINE_END_SCAN_SSE2 1
#include <emmintrin.h>
#if defined(_MSC_VER)
#include <intrin.h>
#endif
#endif

namespace tekvo::line_end_scan {

inline constexpr char kLineFeed = '\n';
inline constexpr char kEndOfData = 0x1A;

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

inline bool is_line_end(char byte) noexcept { return byte == kLineFeed || byte == kEndOfData; }

// Calls `visit` with each LF or 0x1A in [from, to), in order, until it returns
// false. Returns the byte it was last given then, or `to`.
template <typename Visit>
const char* visit_by_words(const char* from, const char* const to, Visit&& visit) {
  constexpr Word line_feeds = kByteOnes * static_cast<unsigned char>(kLineFeed);
  constexpr Word ends = kByteOnes * static_cast<unsigned char>(kEndOfData);
  while (static_cast<std::size_t>(to - from) >= 2 * sizeof(Word)) {
    Word first = 0;
    Word second = 0;
    std::memcpy(&first, from, sizeof first);
    std::memcpy(&second, from + sizeof first, sizeof second);
    // The words only tell that they hold one; their bytes say where.
    if ((matching_bytes(first, line_feeds) | matching_bytes(first, ends) | matching_bytes(second, line_feeds) |
         matching_bytes(second, ends)) != 0) {
      for (const char* const next = from + 2 * sizeof(Word); from != next; ++from) {
        if (is_line_end(*from) && !visit(from)) return from;
      }
    } else {
      from += 2 * sizeof(Word);
    }
  }
  for (; from != to; ++from) {
    if (is_line_end(*from) && !visit(from)) return from;
  }
  return to;
}

#if defined(TEKVO_LINE_END_SCAN_SSE2)
inline unsigned lowest_set_bit(unsigned mask) noexcept {
#if defined(_MSC_VER)
  unsigned long index = 0;
  _BitScanForward(&index, mask);
  return static_cast<unsigned>(index);
#else
  return static_cast<unsigned>(__builtin_ctz(mask));
#endif
}

// The same, 32 bytes at a time.
template <typename Visit>
const char* visit_by_sse2(const char* from, const char* const to, Visit&& visit) {
  const __m128i line_feeds = _mm_set1_epi8(kLineFeed);
  const __m128i ends = _mm_set1_epi8(kEndOfData);
  // One bit for each of the 16 bytes at `at` that is either.
  const auto matches = [&](const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, line_feeds), _mm_cmpeq_epi8(bytes, ends))));
  };
  for (; to - from >= 32; from += 32) {
    for (unsigned found = matches(from) | matches(from + 16) << 16; found != 0; found &= found - 1) {
      const char* const at = from + lowest_set_bit(found);
      if (!visit(at)) return at;
    }
  }
  for (; from != to; ++from) {
    if (is_line_end(*from) && !visit(from)) return from;
  }
  return to;
}
#endif

// visit_by_words or visit_by_sse2, the fastest this target has.
template <typename Visit>
const char* visit_line_ends(const char* from, const char* to, Visit&& visit) {
#if defined(TEKVO_LINE_END_SCAN_SSE2)
  return visit_by_sse2(from, to, visit);
#else
  return visit_by_words(from, to, visit);
#endif
}

}  // namespace tekvo::line_end_scan

#endif
