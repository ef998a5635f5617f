// These tests check how an argument is written on the tool's command line,
// and how a command line is split again: a table of arguments and their
// written forms, lines that runtimes split differently, and arguments made of
// the characters that quoting is about, each written and split back. They are
// built natively and for Windows.
#include "command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "compose_cases.h"
#include "platform/utf.h"

namespace tekvo {
namespace {

std::u16string written(std::u16string_view argument) {
  std::u16string out(most_written_length(argument.size()), u'\0');
  out.resize(write_argument(argument, out.data()));
  return out;
}

std::string shown(std::u16string_view text) { return utf16_to_utf8(text); }

TEST(WriteArgument, WritesEachArgumentByTheRule) {
  const struct {
    std::u16string_view argument;
    std::u16string_view written;
  } cases[] = {
      {u"plain", u"plain"},
      {u"", uR"("")"},
      {u"a b", uR"("a b")"},
      {u"a\tb", u"\"a\tb\""},
      {u"a\nb", u"\"a\nb\""},
      {u"a\vb", u"\"a\vb\""},
      {u"a\rb", u"a\rb"},
      {uR"(a"b)", uR"("a\"b")"},
      {uR"(")", uR"("\"")"},
      {uR"("")", uR"("\"\"")"},
      {uR"(a\b)", uR"(a\b)"},
      {uR"(trailing\\)", uR"(trailing\\)"},
      {uR"(\\server\share)", uR"(\\server\share)"},
      {uR"(a\"b)", uR"("a\\\"b")"},
      {uR"(a\\"b)", uR"("a\\\\\"b")"},
      {uR"(a b\)", uR"("a b\\")"},
      {uR"(a b\\)", uR"("a b\\\\")"},
      {uR"(a\ b)", uR"("a\ b")"},
      {uR"(\ \)", uR"("\ \\")"},
      {u"\u4E2D\u6587", u"\u4E2D\u6587"},
      {u"\u4E2D \u6587", u"\"\u4E2D \u6587\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(written(c.argument)), shown(c.written)) << shown(c.argument);
    EXPECT_LE(c.written.size(), most_written_length(c.argument.size())) << shown(c.argument);
  }
}

TEST(SplitArguments, SplitsByTheRule) {
  const struct {
    std::u16string_view line;
    std::vector<std::u16string> arguments;
  } cases[] = {
      {u"", {}},
      {u"  \t ", {}},
      {u"a b\tc", {u"a", u"b", u"c"}},
      {u"  a   b  ", {u"a", u"b"}},
      {uR"("a b" c)", {u"a b", u"c"}},
      {uR"("" x)", {u"", u"x"}},
      {uR"(a"b c"d)", {u"ab cd"}},
      {uR"(\\a\\)", {uR"(\\a\\)"}},
      {uR"(a\"b)", {uR"(a"b)"}},
      {uR"(a\\"b c")", {uR"(a\b c)"}},
      {uR"(a\\\"b)", {uR"(a\"b)"}},
      {u"\"a\nb\"", {u"a\nb"}},
  };
  for (const auto& c : cases) EXPECT_EQ(test::split_line(c.line), c.arguments) << shown(c.line);
}

TEST(SplitArguments, RefusesWhatRuntimesSplitDifferently) {
  // These lines hold a double quote right after the closing one, or a quote
  // that is never closed; write_argument writes neither.
  for (const std::u16string_view line : {uR"("a""b")", uR"("a" "" "b"")", uR"("a b)", uR"(x "y)"}) {
    EXPECT_EQ(test::split_line(line), std::nullopt) << shown(line);
  }
}

// Writes `arguments` as composing does, one blank between them, and splits
// them again.
std::optional<std::vector<std::u16string>> round_trip(const std::vector<std::u16string>& arguments) {
  std::u16string line;
  for (const std::u16string& argument : arguments) {
    if (!line.empty()) line += u' ';
    line += written(argument);
  }
  return test::split_line(line);
}

TEST(WriteArgument, EveryArgumentComesBackWholeFromTheSplit) {
  // The arguments are runs of 1 to 12 of the characters that quoting is
  // about, and of ones it is not, up to 40 units an argument, 1 to 4
  // arguments a line. The generator is seeded, so that a failure repeats.
  const char16_t kinds[] = {u'a', u'"', u'\\', u' ', u'\t', u'\n', u'\v', u'\u4E2D'};
  std::minstd_rand random(20261223);
  for (int n = 0; n < 100000; ++n) {
    std::vector<std::u16string> arguments(1 + random() % 4);
    for (std::u16string& argument : arguments) {
      const std::size_t size = random() % 41;
      while (argument.size() < size) {
        const char16_t kind = kinds[random() % (sizeof kinds / sizeof *kinds)];
        argument.append(std::min<std::size_t>(1 + random() % 12, size - argument.size()), kind);
      }
    }
    ASSERT_EQ(round_trip(arguments), arguments) << shown(arguments[0]);
  }
}

}  // namespace
}  // namespace tekvo
