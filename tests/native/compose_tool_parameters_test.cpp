#include "compose_tool_parameters.h"

#include <gtest/gtest.h>

#include <string>

#include "compose_cases.h"
#include "run_query.h"
#include "utf.h"

namespace tekvo {
namespace {

class CompositionTable : public testing::TestWithParam<test::CompositionCase> {};

TEST_P(CompositionTable, GivesTheExpectedParameters) {
  const test::CompositionCase& c = GetParam();
  const std::optional<std::u16string> parameters = test::composed(c.operation, c.arguments);
  ASSERT_TRUE(parameters.has_value());
  EXPECT_EQ(utf16_to_utf8(*parameters), utf16_to_utf8(c.parameters));
}

INSTANTIATE_TEST_SUITE_P(Cases, CompositionTable, testing::ValuesIn(test::composition_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(CommandLineLimit, CountsThePathItsQuotesTheBlankAndTheNul) {
  // 32767 = 2 quotes + path + 1 blank + parameters + 1 NUL.
  EXPECT_TRUE(command_line_fits(100, kCommandLineLimit - 104));
  EXPECT_FALSE(command_line_fits(100, kCommandLineLimit - 103));
  EXPECT_FALSE(command_line_fits(kCommandLineLimit, 0));
}

}  // namespace
}  // namespace tekvo
