// These tests check that every argument reaches the tool as exactly one
// argument, unchanged, under both CommandLineToArgvW and the C runtime's own
// argv parsing, through the narrow exports and through the wide (_w) ones.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "query_operations.h"
#include "result_file_cases.h"
#include "windows_test_support.h"

namespace tekvo::test {
namespace {

const char* const kLowPointer = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(0xFFFF));

// Returns the first export of the operation table that takes `count`
// arguments.
const char* export_taking(std::size_t count) {
  for (const QueryOperation& operation : kQueryOperations)
    if (operation.argument_count == count) return operation.name;
  return "";
}

struct Delivered {
  std::string answer;
  ProbeRecord record;
};

// Calls the export for `arguments` with the probe as the tool.
Delivered deliver(const WindowsWorkingDirectory& directory, const std::vector<const char*>& arguments) {
  directory.write_probe_script("write_hex " + hex_of("delivered\r\n"));
  Delivered delivered;
  delivered.answer = take_answer(call_export(export_taking(arguments.size()), arguments));
  delivered.record = directory.take_probe_record();
  return delivered;
}

// Returns the first wide export of the operation table that takes `count`
// arguments.
const WideQueryOperation& wide_export_taking(std::size_t count) {
  for (const WideQueryOperation& operation : kWideQueryOperations)
    if (operation.argument_count == count) return operation;
  throw std::invalid_argument("no wide export takes " + std::to_string(count) + " arguments");
}

// Calls the wide export for `arguments` with the probe as the tool.
Delivered deliver_wide(const WindowsWorkingDirectory& directory, const std::vector<const wchar_t*>& arguments) {
  directory.write_probe_script("write_hex " + hex_of("delivered\r\n"));
  Delivered delivered;
  delivered.answer = take_answer(call_wide_export(wide_export_taking(arguments.size()).name, arguments));
  delivered.record = directory.take_probe_record();
  return delivered;
}

// Expects the words after the program name, as both parsers split them.
void expect_arguments(const ProbeRecord& record, const std::string& operation,
                      const std::vector<std::u16string>& expected, const std::string& context) {
  ASSERT_TRUE(record.present) << context;
  std::vector<std::u16string> words = {std::u16string(operation.begin(), operation.end())};
  words.insert(words.end(), expected.begin(), expected.end());
  for (const auto* split : {&record.shell_arguments, &record.crt_arguments}) {
    const std::vector<std::u16string> received(split->begin() + (split->empty() ? 0 : 1), split->end());
    EXPECT_EQ(received, words) << context << (split == &record.shell_arguments ? " (shell)" : " (C runtime)");
  }
}

struct ArgumentCase {
  const char* name;
  std::vector<const char*> arguments;
  std::vector<std::u16string> expected;
};

class Arguments : public testing::TestWithParam<ArgumentCase> {};

TEST_P(Arguments, ArriveWhole) {
  const ArgumentCase& c = GetParam();
  WindowsWorkingDirectory directory;
  directory.install_probe();
  const Delivered delivered = deliver(directory, c.arguments);
  EXPECT_EQ(delivered.answer, "delivered");
  expect_arguments(delivered.record, export_taking(c.arguments.size()), c.expected, c.name);
}

// The same cases through the wide export, whose arguments are the texts the
// narrow ones arrive as: they arrive the same (null and low pointers stay
// empty arguments in their places).
TEST_P(Arguments, ArriveWholeThroughTheWideExport) {
  const ArgumentCase& c = GetParam();
  std::vector<std::wstring> texts;
  for (const std::u16string& text : c.expected) texts.emplace_back(text.begin(), text.end());
  std::vector<const wchar_t*> arguments;
  for (std::size_t i = 0; i < c.arguments.size(); ++i) {
    const bool readable = reinterpret_cast<std::uintptr_t>(c.arguments[i]) >= 0x10000;
    arguments.push_back(readable ? texts[i].c_str() : reinterpret_cast<const wchar_t*>(c.arguments[i]));
  }
  WindowsWorkingDirectory directory;
  directory.install_probe();
  const Delivered delivered = deliver_wide(directory, arguments);
  EXPECT_EQ(delivered.answer, "delivered");
  expect_arguments(delivered.record, wide_export_taking(arguments.size()).query, c.expected, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Arguments,
    testing::Values(
        ArgumentCase{"plain", {"91110000600037341L", "2026"}, {u"91110000600037341L", u"2026"}},
        ArgumentCase{"one_argument", {"only"}, {u"only"}},
        ArgumentCase{"empty_null_and_low_pointer_keep_positions",
                     {"", nullptr, "x", kLowPointer},
                     {u"", u"", u"x", u""}},
        ArgumentCase{"blanks", {"a b", " lead", "trail ", "  "}, {u"a b", u" lead", u"trail ", u"  "}},
        ArgumentCase{"tab_lf_vt", {"a\tb", "a\nb", "a\vb", "\t"}, {u"a\tb", u"a\nb", u"a\vb", u"\t"}},
        ArgumentCase{"quotes", {"\"", "a\"b", "\"\"", "say \"hi\""}, {u"\"", u"a\"b", u"\"\"", u"say \"hi\""}},
        ArgumentCase{"backslashes_before_a_quote",
                     {"a\\\"b", "a\\\\\"b", "\\\"", "x \\\\\\\"y"},
                     {u"a\\\"b", u"a\\\\\"b", u"\\\"", u"x \\\\\\\"y"}},
        ArgumentCase{"backslashes_at_the_end",
                     {"trail\\", "with blank\\", "two blank\\\\", "\\\\server\\share"},
                     {u"trail\\", u"with blank\\", u"two blank\\\\", u"\\\\server\\share"}},
        ArgumentCase{"backslashes_elsewhere", {"a\\b c", "\\", "\\ \\"}, {u"a\\b c", u"\\", u"\\ \\"}},
        ArgumentCase{"western_code_page", {"caf\xE9", "\xA0"}, {u"caf\u00E9", u"\u00A0"}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Sets the calling thread's locale, and with it CP_THREAD_ACP, for a scope.
class ThreadLocale {
 public:
  explicit ThreadLocale(LANGID language) : previous_(GetThreadLocale()) {
    SetThreadLocale(MAKELCID(language, SORT_DEFAULT));
  }
  ~ThreadLocale() { SetThreadLocale(previous_); }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;

 private:
  LCID previous_;
};

TEST(ArgumentCodePage, TheCallingThreadsCodePageDecides) {
  WindowsWorkingDirectory directory;
  directory.install_probe();
  const char* const gbk = "\xD6\xD0\xCE\xC4";  // two characters in code page 936
  {
    ThreadLocale chinese(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED));
    ASSERT_EQ(GetACP(), 1252u) << "the process code page must differ from the thread's for this test";
    expect_arguments(deliver(directory, {gbk}).record, "get_nsrjbxx_ukey", {u"\u4E2D\u6587"}, "zh-CN");
    // A lone lead byte converts as the code page's conversion gives it, and
    // stays one argument in its place.
    const std::u16string lone = thread_code_page_text("\x81");
    expect_arguments(deliver(directory, {"\x81", "after"}).record, "get_nsrjbxx", {lone, u"after"}, "lone lead");
  }
  {
    ThreadLocale english(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    expect_arguments(deliver(directory, {gbk}).record, "get_nsrjbxx_ukey", {u"\u00D6\u00D0\u00CE\u00C4"}, "en-US");
  }
}

// Texts with characters that code page 936 (GBK) lacks, or 1252, or both:
// through a wide export each reaches the tool as it is, whatever the calling
// thread's code page and the system's. The suite runs once with the system's
// code page 1252 and once, as wide_arguments_code_page_936, under Wine's
// zh-CN locale, with 936; TEKVO_SYSTEM_CODE_PAGE tells it which.
TEST(WideArgumentCodePage, NoCodePageComesBetween) {
  const char* const system_code_page = std::getenv("TEKVO_SYSTEM_CODE_PAGE");
  ASSERT_EQ(GetACP(), system_code_page != nullptr ? std::strtoul(system_code_page, nullptr, 10) : 1252u);
  WindowsWorkingDirectory directory;
  directory.install_probe();
  const std::vector<std::u16string> texts = {u"\u4E2D\u6587", u"\u20AC \u00F1", u"\U0001F600", u"\uD55C \u00E9\""};
  std::vector<std::wstring> wide;
  for (const std::u16string& text : texts) wide.emplace_back(text.begin(), text.end());
  const std::vector<const wchar_t*> arguments = {wide[0].c_str(), wide[1].c_str(), wide[2].c_str(),
                                                 wide[3].c_str()};
  for (const LANGID language : {LANGID{MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED)},
                                LANGID{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)}}) {
    ThreadLocale locale(language);
    const std::string context =
        "thread language " + std::to_string(language) + ", system code page " + std::to_string(GetACP());
    const Delivered delivered = deliver_wide(directory, arguments);
    EXPECT_EQ(delivered.answer, "delivered") << context;
    expect_arguments(delivered.record, wide_export_taking(arguments.size()).query, texts, context);
  }
}

TEST(ArgumentBytes, EveryByteValueArrivesAsTheCodePageGivesIt) {
  WindowsWorkingDirectory directory;
  directory.install_probe();
  std::string all;
  for (int byte = 1; byte <= 0xFF; ++byte) all += static_cast<char>(byte);
  const std::string with_blank = "x " + all;
  expect_arguments(deliver(directory, {all.c_str(), with_blank.c_str()}).record, "get_nsrjbxx",
                   {thread_code_page_text(all.c_str()), thread_code_page_text(with_blank.c_str())}, "0x01..0xFF");
}

// Returns the longest single argument that fits the longest command line
// Windows starts: the tool's full path in quotes, a blank, the parameters and
// the terminating NUL, 32,767 characters.
std::size_t longest_single_argument(const WindowsWorkingDirectory& directory, const std::string& operation) {
  const std::size_t path_length = (directory.path() / L"tekvo_exp_cmd.exe").wstring().size();
  return 32767 - (2 + path_length + 1) - (operation.size() + 1) - 1;
}

TEST(ArgumentLength, JustUnderTheLimitArrivesWholeAndJustOverStartsNothing) {
  WindowsWorkingDirectory directory;
  directory.install_probe();
  const std::string longest(longest_single_argument(directory, "get_nsrjbxx_ukey"), 'a');
  const Delivered whole = deliver(directory, {longest.c_str()});
  EXPECT_EQ(whole.answer, "delivered");
  expect_arguments(whole.record, "get_nsrjbxx_ukey", {std::u16string(longest.size(), u'a')}, "longest");

  const std::string too_long = longest + "a";
  take_notices();
  const Delivered refused = deliver(directory, {too_long.c_str()});
  EXPECT_EQ(refused.answer, kCannotOpen);
  EXPECT_FALSE(refused.record.present) << "the tool must not start";
  EXPECT_EQ(take_notices(), kOpenFailedNotice);

  const std::string ten_megabytes(10 * 1024 * 1024, 'b');
  EXPECT_EQ(deliver(directory, {ten_megabytes.c_str()}).answer, kCannotOpen);
  take_notices();
}

// Through a wide export the limit counts the same UTF-16 units, whatever the
// characters would take in a code page, and an argument past it answers as
// the narrow export does.
TEST(ArgumentLength, ThroughTheWideExportTheSameLimitHolds) {
  WindowsWorkingDirectory directory;
  directory.install_probe();
  const std::wstring longest(longest_single_argument(directory, "get_nsrjbxx_ukey"), L'\u4E2D');
  const Delivered whole = deliver_wide(directory, {longest.c_str()});
  EXPECT_EQ(whole.answer, "delivered");
  expect_arguments(whole.record, "get_nsrjbxx_ukey", {std::u16string(longest.begin(), longest.end())}, "longest");

  const std::wstring too_long = longest + L"\u4E2D";
  take_notices();
  const Delivered refused = deliver_wide(directory, {too_long.c_str()});
  EXPECT_EQ(refused.answer, kCannotOpen);
  EXPECT_FALSE(refused.record.present) << "the tool must not start";
  EXPECT_EQ(take_notices(), kOpenFailedNotice);

  const std::wstring ten_million_units(10 * 1000 * 1000, L'b');
  EXPECT_EQ(deliver_wide(directory, {ten_million_units.c_str()}).answer, kCannotOpen);
  EXPECT_EQ(take_notices(), kOpenFailedNotice);
}

}  // namespace
}  // namespace tekvo::test
