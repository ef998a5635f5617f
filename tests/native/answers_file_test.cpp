// These tests check the stand-in tool's answers file: what each kind of line
// makes the tool do, and where and why a faulty file is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "answers_file.h"
#include "read_file.h"
#include "native_test_support.h"

namespace tekvo::stand_in {
namespace {

using namespace std::string_literals;

// Both case tables go through this one template, which only needs a `name` member. GoogleTest
// takes the result as the last part of the test's name, so the names in one table must be unique
// and hold only letters, digits and underscores.
template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

struct ReplyCase {
  const char* name;
  std::string file;
  const char* operation;
  Reply expected;
};

// The three builders fill Reply by position: echo, result file, delay, exit code. A change in the
// order of Reply's fields must be carried over here.
Reply echo(std::uint32_t delay_ms = 0, std::uint8_t exit_code = 0) { return {true, std::nullopt, delay_ms, exit_code}; }
// An empty `result` is still a present value, an empty result file, and so differs from the
// nullopt of no_file().
Reply bytes(std::string result, std::uint32_t delay_ms = 0, std::uint8_t exit_code = 0) {
  return {false, std::move(result), delay_ms, exit_code};
}
Reply no_file(std::uint32_t delay_ms = 0, std::uint8_t exit_code = 0) { return {false, std::nullopt, delay_ms, exit_code}; }

// The delay of 600000 and the exit code of 255 are the largest accepted values; kFaultCases holds
// 600001 and 256 just past them. EscapesGiveAnyByte needs the `s` suffix on its expected text,
// since a plain literal would be cut at the \0. In OwnDirectiveBeatsStarFieldByField the delay 5
// comes from the star, while exit 4 replaces the star's 3.
const ReplyCase kReplyCases[] = {
    {"EmptyFileEchoes", "", "get_nsrjbxx", echo()},
    {"CommentsAndBlankLinesAreSkipped", "# a comment\n\n   \t\r\n", "get_nsrjbxx", echo()},
    {"AnswerIsTheRestOfTheLine", "get_nsrjbxx answer {\"a\": \"b c\"}\n", "get_nsrjbxx", bytes("{\"a\": \"b c\"}")},
    {"EscapesGiveAnyByte",
     "get_fplyxx answer \\r\\nfirst\\r\\n\\0\\x1A\\xfF\\t\\\\end\n", "get_fplyxx",
     bytes("\r\nfirst\r\n\0\x1A\xFF\t\\end"s)},
    {"RawBytesAndTabsInsideStandForThemselves", "get_fplyxx answer \xD6\xD0\t#x\r\n", "get_fplyxx",
     bytes("\xD6\xD0\t#x")},
    {"LeadingBlankIsEscaped", "get_fplyxx answer \\x20x\\x20", "get_fplyxx", bytes(" x ")},
    {"EmptyAnswerIsAnEmptyFile", "get_fplyxx answer\n", "get_fplyxx", bytes("")},
    {"NoFile", "get_fpjcxx no-file\n", "get_fpjcxx", no_file()},
    {"DelayAndExitAloneStillEcho", "get_fpjcxx delay 250\nget_fpjcxx exit 255\n", "get_fpjcxx", echo(250, 255)},
    {"AllDirectivesTogether", "get_nsrjbxx_ukey answer x\nget_nsrjbxx_ukey delay 600000\nget_nsrjbxx_ukey exit 0",
     "get_nsrjbxx_ukey", bytes("x", 600000, 0)},
    {"OtherOperationsAreUntouched", "get_nsrjbxx answer x\n", "get_nsrjbxx_ukey", echo()},
    {"StarCoversEveryOperation", "* no-file\n* delay 5\n", "get_zzsnssbbxx_ukey", no_file(5)},
    {"OwnDirectiveBeatsStarFieldByField", "* delay 5\n* exit 3\nget_nsrzsxx answer y\nget_nsrzsxx exit 4\n",
     "get_nsrzsxx", bytes("y", 5, 4)},
    {"UnknownWordGetsTheStarReply", "* answer z\n", "", bytes("z")},
};

class AnswersFileReply : public testing::TestWithParam<ReplyCase> {};

TEST_P(AnswersFileReply, GivesTheReply) {
  const ReplyCase& c = GetParam();
  const ParsedAnswers parsed = parse_answers_file(c.file);
  // Stops here on a refused file, since the comparisons below would only hide the parser's own
  // message.
  ASSERT_TRUE(parsed.ok()) << "line " << parsed.line << ": " << parsed.fault;
  const Reply reply = parsed.answers.reply_for(c.operation);
  EXPECT_EQ(reply.echo, c.expected.echo);
  // Compares optionals, so a missing result file and an empty one do not pass for each other.
  EXPECT_EQ(reply.result_file, c.expected.result_file);
  EXPECT_EQ(reply.delay_ms, c.expected.delay_ms);
  EXPECT_EQ(reply.exit_code, c.expected.exit_code);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnswersFileReply, testing::ValuesIn(kReplyCases),
                         case_name<ReplyCase>);

struct FaultCase {
  const char* name;
  std::string file;
  // Counted from 1, with blank and comment lines included: two empty lines before the fault give
  // 3. For a repeated directive it is the line of the repetition.
  std::size_t line;
  const char* fault_part;
};

// AnswerAndNoFile shows that answer and no-file exclude each other for one operation, just as two
// answers do. In LoneBackslashAtTheEnd the CR belongs to the line end, so the backslash counts as
// the last character.
const FaultCase kFaultCases[] = {
    {"UnknownOperationWord", "# ok\nget_nsrjbx answer x\n", 2, "unknown operation word \"get_nsrjbx\""},
    {"UnknownDirective", "get_nsrjbxx reply x\n", 1, "unknown directive \"reply\""},
    {"OperationWordAlone", "get_nsrjbxx\n", 1, "must follow the operation word"},
    {"LineStartsWithABlank", "\n\n get_nsrjbxx answer x\n", 3, "not a blank"},
    {"UnknownEscape", "get_nsrjbxx answer a\\qb\n", 1, "unknown escape \\q"},
    {"ShortHexEscape", "get_nsrjbxx answer \\x4\n", 1, "two hex digits"},
    {"NonHexEscape", "get_nsrjbxx answer \\xg0\n", 1, "two hex digits"},
    {"LoneBackslashAtTheEnd", "get_nsrjbxx answer a\\\r\n", 1, "lone backslash"},
    {"TrailingBlank", "get_nsrjbxx answer a \n", 1, "\\x20"},
    {"NoFileWithAValue", "get_nsrjbxx no-file x\n", 1, "no-file takes no value"},
    {"DelayMissing", "get_nsrjbxx delay\n", 1, "delay needs"},
    {"DelayNotANumber", "get_nsrjbxx delay 1s\n", 1, "delay needs"},
    {"DelayNegative", "get_nsrjbxx delay -1\n", 1, "delay needs"},
    {"DelayTooLong", "get_nsrjbxx delay 600001\n", 1, "delay needs"},
    {"DelayWithMore", "get_nsrjbxx delay 5 6\n", 1, "delay needs"},
    {"ExitTooLarge", "get_nsrjbxx exit 256\n", 1, "exit needs"},
    {"ExitHuge", "get_nsrjbxx exit 99999999999\n", 1, "exit needs"},
    {"SecondAnswer", "get_nsrjbxx answer x\nget_nsrjbxx answer y\n", 2, "the first is on line 1"},
    {"AnswerAndNoFile", "get_nsrjbxx no-file\n\nget_nsrjbxx answer y\n", 3, "the first is on line 1"},
    {"SecondDelay", "* delay 1\n* delay 2\n", 2, "a second delay for *"},
    {"SecondExit", "get_fpjcxx exit 1\nget_fpjcxx exit 1\n", 2, "a second exit for get_fpjcxx"},
};

class AnswersFileFault : public testing::TestWithParam<FaultCase> {};

TEST_P(AnswersFileFault, NamesTheLineAndTheFault) {
  const FaultCase& c = GetParam();
  const ParsedAnswers parsed = parse_answers_file(c.file);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.line, c.line);
  EXPECT_NE(parsed.fault.find(c.fault_part), std::string::npos) << parsed.fault;
  // A fault discards the directives read before it too: SecondAnswer has a valid first line, yet
  // nothing of it may remain.
  EXPECT_TRUE(parsed.answers.by_operation.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, AnswersFileFault, testing::ValuesIn(kFaultCases),
                         case_name<FaultCase>);

// The tool itself, given a faulty file, must write a message, exit with a
// failure and leave no result file, so that the library answers "cannot open"
// rather than with stale bytes.
TEST(StandInTool, AFaultyAnswersFileWritesNothingAndFails) {
  test::WorkingDirectory directory;
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the tool starts. The called operation's own line is valid and the fault sits in the star line
  // after it, so the tool must refuse the file as a whole.
  std::ofstream(directory.path() / kAnswersFileName, std::ios::binary) << "get_nsrjbxx answer ok\n* delay x\n";
  // stderr.txt is a relative path, so this relies on the working directory being the one
  // `directory` stands for.
  const std::string command = "\"" TEKVO_STAND_IN_TOOL "\" get_nsrjbxx a b 2>stderr.txt";
  const int status = std::system(command.c_str());
  // How std::system encodes an exit code depends on the platform, so only zero or not is checked.
  // A shell that could not start the tool would also give non-zero; the exact message below rules
  // that out.
  EXPECT_NE(status, 0);
  EXPECT_FALSE(directory.result_file_exists());
  EXPECT_EQ(test::read_file(directory.path() / "stderr.txt"),
            "tekvo_exp_cmd: tekvo_exp_cmd.answers line 2: delay needs a whole number of milliseconds from 0 to 600000\n");
}

}  // namespace
}  // namespace tekvo::stand_in
