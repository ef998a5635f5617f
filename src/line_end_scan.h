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

// The first LF or 0x1A in [from, to), or `to` when there is neither.
inline const char* find_by_words(const char* from, const char* const to) noexcept {
  constexpr Word line_feeds = kByteOnes * static_cast<unsigned char>(kLineFeed);
  constexpr Word ends = kByteOnes * static_cast<unsigned char>(kEndOfData);
  // The words only tell that they hold one; the bytes after them say where.
  while (static_cast<std::size_t>(to - from) >= 2 * sizeof(Word)) {
    Word first = 0;
    Word second = 0;
    std::memcpy(&first, from, sizeof first);
    std::memcpy(&second, from + sizeof first, sizeof second);
    if ((matching_bytes(first, line_feeds) | matching_bytes(first, ends) | matching_bytes(second, line_feeds) |
         matching_bytes(second, ends)) != 0) {
      break;
    }
    from += 2 * sizeof(Word);
  }
  while (from != to && *from != kLineFeed && *from != kEndOfData) ++from;
  return from;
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

// The same, 16 bytes at a time.
inline const char* find_by_sse2(const char* from, const char* const to) noexcept {
  const __m128i line_feeds = _mm_set1_epi8(kLineFeed);
  const __m128i ends = _mm_set1_epi8(kEndOfData);
  // One bit for each of the 16 bytes at `at` that is either.
  const auto matches = [&](const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, line_feeds), _mm_cmpeq_epi8(bytes, ends))));
  };
  while (to - from >= 32) {
    const unsigned found = matches(from) | matches(from + 16) << 16;
    if (found != 0) return from + lowest_set_bit(found);
    from += 32;
  }
  if (to - from >= 16) {
    const unsigned found = matches(from);
    if (found != 0) return from + lowest_set_bit(found);
    from += 16;
  }
  while (from != to && *from != kLineFeed && *from != kEndOfData) ++from;
  return from;
}
#endif

// The first LF or 0x1A in [from, to), or `to`, by the fastest way this target has.
inline const char* find_line_end(const char* from, const char* to) noexcept {
#if defined(TEKVO_LINE_END_SCAN_SSE2)
  return find_by_sse2(from, to);
#else
  return find_by_words(from, to);
#endif
}

}  // namespace tekvo::line_end_scan

#endif
