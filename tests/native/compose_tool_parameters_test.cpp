#include "compose_tool_parameters.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "compose_cases.h"
#include "platform/utf.h"

namespace tekvo {
namespace {

class CompositionTable : public testing::TestWithParam<test::CompositionCase> {};

TEST_P(CompositionTable, GivesTheExpectedParameters) {
  const test::CompositionCase& c = GetParam();
  const std::optional<std::u16string> parameters = test::composed(c.operation, c.arguments);
  ASSERT_TRUE(parameters.has_value());
  EXPECT_EQ(utf16_to_utf8(*parameters), utf16_to_utf8(c.parameters));
}

// The same arguments as UTF-16, as a _w export takes them, give the same
// parameters, with no code page in between.
TEST_P(CompositionTable, GivesTheSameParametersFromUtf16) {
  const test::CompositionCase& c = GetParam();
  const test::WideArguments wide(c.arguments);
  const std::optional<std::u16string> parameters = test::composed_wide(c.operation, wide.pointers());
  ASSERT_TRUE(parameters.has_value());
  EXPECT_EQ(utf16_to_utf8(*parameters), utf16_to_utf8(c.parameters));
}

INSTANTIATE_TEST_SUITE_P(Cases, CompositionTable, testing::ValuesIn(test::composition_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

// Parameters are built only when they fit the room a command line leaves
// them, counted as written, quotes and escapes included.
TEST(CompositionLimit, ParametersFitUpToTheLastUnitAndNoFurther) {
  const struct {
    const char* name;
    const char* argument;
    std::size_t most;
    bool composed;
  } cases[] = {
      {"plain_exactly", "abc", 6, true},  // "op abc"
      {"plain_one_over", "abc", 5, false},
      {"quoted_exactly", "a b", 8, true},  // op "a b"
      {"quoted_one_over", "a b", 7, false},
      {"escaped_exactly", "a\"b", 9, true},  // op "a\"b"
      {"escaped_one_over", "a\"b", 8, false},
      {"multibyte_counts_units", "\xE4\xB8\xAD\xE6\x96\x87", 5, true},  // "op 中文": two units from six bytes
      {"multibyte_one_over", "\xE4\xB8\xAD\xE6\x96\x87", 4, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(test::composed("op", {c.argument}, c.most).has_value(), c.composed) << c.name;
    // From UTF-16 the limit is the same in units: a character beyond the
    // basic plane takes two.
    const test::WideArguments wide({c.argument});
    EXPECT_EQ(test::composed_wide("op", wide.pointers(), c.most).has_value(), c.composed) << c.name << " (UTF-16)";
  }
  const char16_t* const beyond_the_basic_plane = u"\U0001F600";
  EXPECT_TRUE(test::composed_wide("op", {beyond_the_basic_plane}, 5).has_value());
  EXPECT_FALSE(test::composed_wide("op", {beyond_the_basic_plane}, 4).has_value());
}

TEST(CompositionLimit, AnArgumentThatCanNeverFitIsRefusedBeforeAnythingIsAllocated) {
  // One argument has too many units once counted, the other too many bytes
  // to be counted at all.
  const std::string too_many_units(100, 'a');
  const std::string too_many_bytes(10 * 1000 * 1000, 'a');
  for (const std::string* argument : {&too_many_units, &too_many_bytes}) {
    const char* const arguments[] = {"first", argument->c_str()};
    WideText parameters;
    EXPECT_EQ(compose_tool_parameters({"op", 2, arguments, nullptr}, 50, test::kUtf8CodePage, parameters),
              Composition::too_long);
    EXPECT_EQ(parameters.data(), nullptr) << argument->size() << " bytes: room was taken for them";
  }
  // From UTF-16, an argument with more units than the room is refused alike.
  const std::u16string too_many_wide_units(100, u'a');
  const char16_t* const wide_arguments[] = {u"first", too_many_wide_units.c_str()};
  WideText parameters;
  EXPECT_EQ(compose_tool_parameters({"op", 2, nullptr, wide_arguments}, 50, test::kUtf8CodePage, parameters),
            Composition::too_long);
  EXPECT_EQ(parameters.data(), nullptr) << "room was taken for a UTF-16 argument that cannot fit";
}

TEST(CompositionLimit, AnArgumentPastTheBytesThatCouldFitIsNotReadFurther) {
  // The argument fills a page up to a page that cannot be read, with no NUL
  // before it: reading past the bytes that could ever fit would end the test.
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* const pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<char*>(pages) + page, page, PROT_NONE), 0);
  std::memset(pages, 'a', page);
  // No code page gives fewer than one unit for four bytes: a room of a
  // quarter of the page is passed once the page is read.
  const char* const arguments[] = {static_cast<const char*>(pages)};
  WideText parameters;
  EXPECT_EQ(compose_tool_parameters({"op", 1, arguments, nullptr}, page / 4 - 8, test::kUtf8CodePage, parameters),
            Composition::too_long);
  // A UTF-16 argument is read no further than the room in units: here the
  // page holds one unit more than the room.
  const auto* const wide = static_cast<char16_t*>(pages);
  const char16_t* const wide_arguments[] = {wide};
  EXPECT_EQ(compose_tool_parameters({"op", 1, nullptr, wide_arguments}, page / 2 - 1, test::kUtf8CodePage,
                                    parameters),
            Composition::too_long);
  munmap(pages, 2 * page);
}

}  // namespace
}  // namespace tekvo
