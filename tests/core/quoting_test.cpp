// An argument as the command line holds it, its length and its quoted form,
// made both ways (one unit at a time, and 8 at a time with SSE2 where the
// processor has it) against a plain model of the quoting rule, at every
// offset, size and alignment, among units that look like the special ones in
// one byte or one bit. Built natively and for Windows, where the scans are
// compiled for the DLL's own processor.
#include "quoting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace tekvo::quoting {
namespace {

// The rule, one unit at a time: an argument without blank, tab, LF, VT or
// quote, and not empty, stays as it is; any other is quoted, each quote
// escaped, and each run of backslashes before a quote or the end doubled.
std::u16string model_written(std::u16string_view argument) {
  bool needs = argument.empty();
  for (const char16_t c : argument) needs |= c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'"';
  if (!needs) return std::u16string(argument);
  std::u16string out = u"\"";
  std::size_t run = 0;
  for (const char16_t c : argument) {
    if (c == u'\\') {
      ++run;
      continue;
    }
    out.append(c == u'"' ? 2 * run + 1 : run, u'\\');
    out += c;
    run = 0;
  }
  out.append(2 * run, u'\\');
  return out + u'"';
}

// An argument's length and written form, made one way.
struct Quoted {
  std::size_t length;
  std::u16string written;
  bool operator==(const Quoted& other) const { return length == other.length && written == other.written; }
};

std::ostream& operator<<(std::ostream& out, const Quoted& quoted) {
  out << quoted.length << " units: ";
  for (const char16_t c : quoted.written) out << (c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

template <typename AddCensus, typename DoubledBackslashes, typename WriteEscaped>
Quoted quoted_with(std::u16string_view argument, AddCensus add_census, DoubledBackslashes doubled_backslashes,
                   WriteEscaped write_escaped) {
  const std::size_t length = quoted_length_with(argument, add_census, doubled_backslashes);
  std::u16string written(argument);
  if (length > argument.size()) {
    written.resize(length);
    write_quoted_with(written.data(), argument.size(), length, write_escaped);
  }
  return {length, written};
}

Quoted by_model(std::u16string_view argument) {
  const std::u16string written = model_written(argument);
  return {written.size(), written};
}

Quoted by_units(std::u16string_view argument) {
  return quoted_with(argument, add_census_by_units, doubled_backslashes_by_units, write_escaped_by_units);
}

Quoted by_sse2(std::u16string_view argument) {
#if defined(TEKVO_SSE2)
  EXPECT_TRUE(sse2_present());
  return quoted_with(argument, add_census_by_sse2, doubled_backslashes_by_sse2, write_escaped_by_sse2);
#else
  return by_units(argument);
#endif
}

TEST(Quoting, TheModelFollowsTheRule) {
  const struct {
    std::u16string argument;
    std::u16string written;
  } cases[] = {
      {u"plain", u"plain"},
      {u"", u"\"\""},
      {u"a b", u"\"a b\""},
      {u"q\"", u"\"q\\\"\""},
      {u"trailing\\", u"trailing\\"},
      {u"trailing\\ x", u"\"trailing\\ x\""},
      {u"x \\", u"\"x \\\\\""},
      {u"a\\\\\"b c", u"\"a\\\\\\\\\\\"b c\""},
      {u"a\\b c", u"\"a\\b c\""},
  };
  for (const auto& c : cases) {
    const Quoted expected{c.written.size(), c.written};
    EXPECT_EQ(by_model(c.argument), expected);
    EXPECT_EQ(by_units(c.argument), expected);
    EXPECT_EQ(by_sse2(c.argument), expected);
  }
}

TEST(Quoting, EachWayCountsEveryUnitAtEveryOffsetAndAlignment) {
  // Units one bit away from the special ones, and units whose low or high
  // byte is one of them: a compare of bytes instead of units would take them.
  const std::u16string look_alikes = u"\x0021\x0008\x000B\x0009\x0023\x005D\x0120\x2022\x225C\x5C00\x0A0A\x0B20\xFF5C";
  const std::u16string specials = u" \t\n\v\"\\";
  std::vector<char16_t> buffer(8 + 48);
  for (std::size_t alignment = 0; alignment < 8; ++alignment) {
    for (std::size_t size = 0; size <= 40; ++size) {
      char16_t* const from = buffer.data() + alignment;
      for (std::size_t i = 0; i < size; ++i) from[i] = look_alikes[(i + alignment) % look_alikes.size()];
      // One special unit at each place, and a run of backslashes before it.
      for (std::size_t at = 0; at <= size; ++at) {
        for (const char16_t special : specials) {
          if (at < size) from[at] = special;
          for (std::size_t run = 0; run <= 9 && run <= at; run += run == 0 ? 1 : 4) {
            for (std::size_t k = at - run; k < at; ++k) from[k] = u'\\';
            const std::u16string_view argument(from, size);
            const Quoted expected = by_model(argument);
            EXPECT_EQ(by_units(argument), expected) << "units, at " << at << " of " << size << ", run " << run;
            EXPECT_EQ(by_sse2(argument), expected) << "sse2, at " << at << " of " << size << ", run " << run
                                                   << ", alignment " << alignment;
            for (std::size_t k = at - run; k < at; ++k) from[k] = look_alikes[(k + alignment) % look_alikes.size()];
          }
          if (at < size) from[at] = look_alikes[(at + alignment) % look_alikes.size()];
        }
      }
    }
  }
}

TEST(Quoting, EachWayWritesArgumentsMadeOfRunsOfQuotesBackslashesBlanksAndLetters) {
  // Runs of 1 to 12 of a kind, up to 40 units: blocks of 8 then meet runs,
  // quotes and blanks at every place, and either context after them (a quote
  // or the closing quote, or another unit). Seeded, so that a failure
  // repeats.
  const char16_t kinds[] = {u'a', u'"', u'\\', u' '};
  std::minstd_rand random(20261223);
  std::u16string argument;
  for (int n = 0; n < 100000; ++n) {
    argument.clear();
    const std::size_t size = random() % 41;
    while (argument.size() < size) {
      const char16_t kind = kinds[random() % 4];
      argument.append(std::min<std::size_t>(1 + random() % 12, size - argument.size()), kind);
    }
    const Quoted expected = by_model(argument);
    ASSERT_EQ(by_units(argument), expected);
    ASSERT_EQ(by_sse2(argument), expected);
  }
}

TEST(Quoting, LongRunsAndManyQuotesAreCountedWhole) {
  // Past the lanes' count of quotes between two sums, and runs far longer
  // than a block.
  const std::u16string quotes(8 * 0x7FFF + 13, u'"');
  const std::u16string run = std::u16string(100003, u'\\') + u"\" \\\\";
  for (const std::u16string* argument : {&quotes, &run}) {
    EXPECT_EQ(by_units(*argument), by_model(*argument));
    EXPECT_EQ(by_sse2(*argument), by_model(*argument));
  }
}

}  // namespace
}  // namespace tekvo::quoting
