#include "compose_tool_parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_query.h"
#include "utf.h"

namespace tekvo {
namespace {

const char* low_pointer() { return reinterpret_cast<const char*>(std::uintptr_t{0xFFFF}); }

struct CompositionCase {
  const char* name;
  const char* operation;
  std::vector<const char*> arguments;
  std::u16string parameters;
};

void PrintTo(const CompositionCase& c, std::ostream* os) { *os << c.name; }

class CompositionTable : public testing::TestWithParam<CompositionCase> {};

TEST_P(CompositionTable, GivesTheExpectedParameters) {
  const CompositionCase& c = GetParam();
  EXPECT_EQ(utf16_to_utf8(compose_tool_parameters(c.operation, c.arguments.data(), c.arguments.size())),
            utf16_to_utf8(c.parameters));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompositionTable,
    testing::Values(
        CompositionCase{"one_argument", "get_nsrjbxx_ukey", {"91110000"}, u"get_nsrjbxx_ukey 91110000"},
        CompositionCase{"in_order", "get_nsrjbxx", {"a", "b"}, u"get_nsrjbxx a b"},
        CompositionCase{"empty_keeps_its_place", "get_fplyxx_ukey", {"a", "", "c"}, u"get_fplyxx_ukey a \"\" c"},
        CompositionCase{"null_keeps_its_place", "get_fplyxx_ukey", {nullptr, "b", nullptr}, u"get_fplyxx_ukey \"\" b \"\""},
        CompositionCase{"low_pointer_is_empty", "get_nsrjbxx_ukey", {low_pointer()}, u"get_nsrjbxx_ukey \"\""},
        CompositionCase{"blank", "op", {"a b"}, u"op \"a b\""},
        CompositionCase{"tab", "op", {"a\tb"}, u"op \"a\tb\""},
        CompositionCase{"line_feed", "op", {"a\nb"}, u"op \"a\nb\""},
        CompositionCase{"vertical_tab", "op", {"a\vb"}, u"op \"a\vb\""},
        CompositionCase{"carriage_return_needs_no_quotes", "op", {"a\rb"}, u"op a\rb"},
        CompositionCase{"quote", "op", {"a\"b"}, u"op \"a\\\"b\""},
        CompositionCase{"only_a_quote", "op", {"\""}, u"op \"\\\"\""},
        CompositionCase{"backslash_alone_unchanged", "op", {"a\\b"}, u"op a\\b"},
        CompositionCase{"trailing_backslashes_unquoted", "op", {"ab\\\\"}, u"op ab\\\\"},
        CompositionCase{"backslash_before_quote", "op", {"a\\\"b"}, u"op \"a\\\\\\\"b\""},
        CompositionCase{"two_backslashes_before_quote", "op", {"a\\\\\"b"}, u"op \"a\\\\\\\\\\\"b\""},
        CompositionCase{"backslashes_before_closing_quote", "op", {"a b\\\\"}, u"op \"a b\\\\\\\\\""},
        CompositionCase{"backslashes_inside_quoted_unchanged", "op", {"a\\ b"}, u"op \"a\\ b\""},
        CompositionCase{"utf8_narrow_text", "op", {"\xE4\xB8\xAD"}, u"op \u4E2D"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CommandLineLimit, CountsThePathItsQuotesTheBlankAndTheNul) {
  // 32767 = 2 quotes + path + 1 blank + parameters + 1 NUL.
  EXPECT_TRUE(command_line_fits(100, kCommandLineLimit - 104));
  EXPECT_FALSE(command_line_fits(100, kCommandLineLimit - 103));
  EXPECT_FALSE(command_line_fits(kCommandLineLimit, 0));
}

}  // namespace
}  // namespace tekvo
