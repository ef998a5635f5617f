// An argument as it is written on the tool's command line: as it is, or
// within quotes with each quote escaped and each run of backslashes before a
// quote or before the closing quote doubled, so that CommandLineToArgvW and
// the C runtime give it back whole. First its length: one pass settles the
// common cases (nothing to quote, or no backslash to count), and a second pass
// over the backslash runs is made only for an argument that needs quotes and
// holds backslashes. Then, where it needs quotes, its quoted form, written in
// place from the back. Each step looks at 8 UTF-16 units at a time with SSE2,
// and at one unit at a time without it.
#ifndef TEKVO_QUOTING_H
#define TEKVO_QUOTING_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sse2.h"

namespace tekvo::quoting {

// What the units of an argument ask of its quoting.
struct Census {
  bool needs_quotes = false;
  bool backslashes = false;
  std::size_t quotes = 0;
};

// What a unit below 0x80 means for quoting: it makes the argument need
// quotes, it is a backslash, it is a quote (counted in the bits from 2 up).
inline constexpr unsigned char kNeedsQuotes = 1;
inline constexpr unsigned char kBackslash = 2;
inline constexpr unsigned char kQuote = 4 | kNeedsQuotes;

struct QuotingClasses {
  unsigned char of[0x80] = {};
  constexpr QuotingClasses() {
    of[u' '] = of[u'\t'] = of[u'\n'] = of[u'\v'] = kNeedsQuotes;
    of[u'"'] = kQuote;
    of[u'\\'] = kBackslash;
  }
};
inline constexpr QuotingClasses kQuotingClasses;

// One table look-up a unit, without branches.
inline void add_census_by_units(const char16_t* from, const char16_t* to, Census& census) noexcept {
  unsigned classes = 0;
  std::size_t quotes = 0;
  for (; from != to; ++from) {
    const unsigned of = *from < 0x80 ? kQuotingClasses.of[*from] : 0;
    classes |= of;
    quotes += of >> 2;
  }
  census.needs_quotes |= (classes & kNeedsQuotes) != 0;
  census.backslashes |= (classes & kBackslash) != 0;
  census.quotes += quotes;
}

// The backslashes that quoting doubles in [from, to): the runs that stand
// before a quote, and, as `run`, the one that reaches `to` so far (`run` comes
// in as the run that reached `from`).
inline std::size_t doubled_backslashes_by_units(const char16_t* from, const char16_t* to,
                                                std::size_t& run) noexcept {
  std::size_t doubled = 0;
  for (; from != to; ++from) {
    if (*from == u'\\') {
      ++run;
    } else {
      if (*from == u'"') doubled += run;
      run = 0;
    }
  }
  return doubled;
}

#if defined(TEKVO_SSE2)
// The same, 8 units at a time; only where sse2_present().
TEKVO_SSE2_FUNCTION inline void add_census_by_sse2(const char16_t* from, const char16_t* to, Census& census) noexcept {
  const __m128i blank = _mm_set1_epi16(u' ');
  const __m128i tab = _mm_set1_epi16(u'\t');
  const __m128i line_feed = _mm_set1_epi16(u'\n');
  const __m128i vertical_tab = _mm_set1_epi16(u'\v');
  const __m128i quote = _mm_set1_epi16(u'"');
  const __m128i backslash = _mm_set1_epi16(u'\\');
  __m128i specials = _mm_setzero_si128();
  __m128i backslashes = _mm_setzero_si128();
  // Quotes are counted in eight 16-bit lanes, which are summed before any
  // could overflow.
  constexpr std::ptrdiff_t kUnitsBetweenSums = std::ptrdiff_t{8} * 0x7FFF;
  while (to - from >= 8) {
    __m128i quotes = _mm_setzero_si128();
    const char16_t* const stop = to - from >= kUnitsBetweenSums ? from + kUnitsBetweenSums : to;
    for (; stop - from >= 8; from += 8) {
      const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      const __m128i quoted = _mm_cmpeq_epi16(units, quote);
      specials = _mm_or_si128(
          specials, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, blank), _mm_cmpeq_epi16(units, tab)),
                                 _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, line_feed),
                                                           _mm_cmpeq_epi16(units, vertical_tab)),
                                              quoted)));
      backslashes = _mm_or_si128(backslashes, _mm_cmpeq_epi16(units, backslash));
      quotes = _mm_sub_epi16(quotes, quoted);
    }
    const __m128i pairs = _mm_madd_epi16(quotes, _mm_set1_epi16(1));
    alignas(16) std::int32_t sums[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), pairs);
    census.quotes += static_cast<std::size_t>(sums[0]) + static_cast<std::size_t>(sums[1]) +
                     static_cast<std::size_t>(sums[2]) + static_cast<std::size_t>(sums[3]);
  }
  census.needs_quotes |= _mm_movemask_epi8(specials) != 0;
  census.backslashes |= _mm_movemask_epi8(backslashes) != 0;
  add_census_by_units(from, to, census);
}

// The same, 8 units at a time over what is all backslashes or holds neither
// a backslash nor a quote; only where sse2_present().
TEKVO_SSE2_FUNCTION inline std::size_t doubled_backslashes_by_sse2(const char16_t* from, const char16_t* to,
                                                                   std::size_t& run) noexcept {
  const __m128i quote = _mm_set1_epi16(u'"');
  const __m128i backslash = _mm_set1_epi16(u'\\');
  std::size_t doubled = 0;
  for (; to - from >= 8; from += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const int quotes = _mm_movemask_epi8(_mm_cmpeq_epi16(units, quote));
    const int backslashes = _mm_movemask_epi8(_mm_cmpeq_epi16(units, backslash));
    if (quotes == 0 && backslashes == 0xFFFF) {
      run += 8;
    } else if (quotes == 0 && backslashes == 0) {
      run = 0;
    } else {
      doubled += doubled_backslashes_by_units(from, from + 8, run);
    }
  }
  return doubled + doubled_backslashes_by_units(from, to, run);
}
#endif

// The length of `argument` as it is written on the command line, with
// `add_census` and `doubled_backslashes` one of the ways above.
template <typename AddCensus, typename DoubledBackslashes>
std::size_t quoted_length_with(std::u16string_view argument, AddCensus add_census,
                               DoubledBackslashes doubled_backslashes) noexcept {
  const char16_t* const from = argument.data();
  const char16_t* const to = from + argument.size();
  Census census;
  census.needs_quotes = argument.empty();
  add_census(from, to, census);
  if (!census.needs_quotes) return argument.size();
  // The two quotes, an escape for each quote inside, and the doubled runs;
  // the run that reaches the end stands before the closing quote.
  const std::size_t length = argument.size() + 2 + census.quotes;
  if (!census.backslashes) return length;
  std::size_t run = 0;
  const std::size_t doubled = doubled_backslashes(from, to, run);
  return length + doubled + run;
}

// The length of `argument` as it is written on the command line, the fastest
// way this processor has.
inline std::size_t quoted_length(std::u16string_view argument) noexcept {
#if defined(TEKVO_SSE2)
  if (sse2_present()) return quoted_length_with(argument, add_census_by_sse2, doubled_backslashes_by_sse2);
#endif
  return quoted_length_with(argument, add_census_by_units, doubled_backslashes_by_units);
}

// Writes the units [from, to) of an argument, from the last, below `out`, each
// quote and each backslash of a run before a quote with its escape; returns
// where the writing reached. `before_quote` tells whether what follows `to`
// is a quote (or the closing quote), and comes back so for `from`.
inline char16_t* write_escaped_by_units(const char16_t* from, const char16_t* to, char16_t* out,
                                        bool& before_quote) noexcept {
  while (to != from) {
    const char16_t c = *--to;
    *--out = c;
    if (c == u'"') {
      *--out = u'\\';
      before_quote = true;
    } else if (c == u'\\') {
      if (before_quote) *--out = u'\\';
    } else {
      before_quote = false;
    }
  }
  return out;
}

#if defined(TEKVO_SSE2)
// The same, 8 units at a time where none of them is escaped, or all of them
// are (only quotes, and backslashes before a quote); only where
// sse2_present(). A block is read whole before it is written, and the writing
// stays above the units not yet read.
TEKVO_SSE2_FUNCTION inline char16_t* write_escaped_by_sse2(const char16_t* from, const char16_t* to, char16_t* out,
                                                           bool& before_quote) noexcept {
  const __m128i quote = _mm_set1_epi16(u'"');
  const __m128i backslash = _mm_set1_epi16(u'\\');
  while (to - from >= 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to - 8));
    const int quotes = _mm_movemask_epi8(_mm_cmpeq_epi16(units, quote));
    const int escapable = quotes | _mm_movemask_epi8(_mm_cmpeq_epi16(units, backslash));
    if (escapable == 0) {
      out -= 8;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), units);
      before_quote = false;
    } else if (escapable == 0xFFFF && (before_quote || (quotes & 0xC000) != 0)) {
      // Every unit after its escape: the backslashes interleaved with them.
      out -= 8;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpackhi_epi16(backslash, units));
      out -= 8;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(backslash, units));
      before_quote = true;
    } else {
      out = write_escaped_by_units(to - 8, to, out, before_quote);
    }
    to -= 8;
  }
  return write_escaped_by_units(from, to, out, before_quote);
}
#endif

// Writes the quoted form of the `size` units at `argument` over the `length`
// units there, `length` being their quoted_length() and more than `size`,
// with `write_escaped` one of the ways above. Written from the back, every
// unit moves only towards the end, over units already read.
template <typename WriteEscaped>
void write_quoted_with(char16_t* argument, std::size_t size, std::size_t length,
                       WriteEscaped write_escaped) noexcept {
  char16_t* out = argument + length;
  *--out = u'"';
  bool before_quote = true;
  out = write_escaped(argument, argument + size, out, before_quote);
  *--out = u'"';
}

// The same, the fastest way this processor has.
inline void write_quoted(char16_t* argument, std::size_t size, std::size_t length) noexcept {
#if defined(TEKVO_SSE2)
  if (sse2_present()) {
    write_quoted_with(argument, size, length, write_escaped_by_sse2);
    return;
  }
#endif
  write_quoted_with(argument, size, length, write_escaped_by_units);
}

}  // namespace tekvo::quoting

#endif
