// These tests check the boundary a host links against: names, ordinals,
// calling convention and the operation word each export hands to the tool.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "result_file_cases.h"
#include "windows_test_support.h"

namespace tekvo::test {
namespace {

// Each export of the table stands at its ordinal, and no export stands at an
// ordinal that no row takes, nor after the last one.
TEST(Exports, NamesAndOrdinalsAgreeWithTheTable) {
  const auto by_ordinal = [](std::size_t ordinal) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library_handle()), MAKEINTRESOURCEA(ordinal)));
  };
  std::set<unsigned> ordinals;
  for (const ExportRow& row : kExportRows) {
    EXPECT_NE(export_address(row.name), nullptr) << row.name;
    EXPECT_EQ(export_address(row.name), by_ordinal(row.ordinal)) << row.name << " is not ordinal " << row.ordinal;
    ordinals.insert(row.ordinal);
  }
  for (unsigned ordinal = 1; ordinal <= *ordinals.rbegin() + 1; ++ordinal) {
    if (ordinals.count(ordinal) == 0) {
      EXPECT_EQ(by_ordinal(ordinal), nullptr) << ordinal;
    }
  }
}

#if defined(__i386__) || defined(_M_IX86)
// Under the C calling convention the caller removes the arguments, so the
// export must leave every one of them on the stack.
TEST(Exports, TheCallerRemovesTheArguments) {
  WindowsWorkingDirectory directory;
  const char* const arguments[4] = {"a", "b", "c", "d"};
  for (const QueryOperation& row : kQueryOperations) {
    char* answer = nullptr;
    EXPECT_EQ(argument_bytes_removed_by_callee(export_address(row.name), arguments, std::size(arguments), &answer), 0)
        << row.name;
    EXPECT_EQ(take_answer(answer), kCannotOpen) << row.name;
  }
  const char* const wide_arguments[4] = {reinterpret_cast<const char*>(L"a"), reinterpret_cast<const char*>(L"b"),
                                         reinterpret_cast<const char*>(L"c"), reinterpret_cast<const char*>(L"d")};
  for (const WideQueryOperation& row : kWideQueryOperations) {
    char* answer = nullptr;
    EXPECT_EQ(
        argument_bytes_removed_by_callee(export_address(row.name), wide_arguments, std::size(wide_arguments), &answer),
        0)
        << row.name;
    EXPECT_EQ(take_answer(answer), kCannotOpen) << row.name;
  }
  take_notices();
}
#endif

TEST(Exports, EachHandsItsOwnNameAndArgumentsToTheTool) {
  WindowsWorkingDirectory directory;
  directory.install_probe();
  const std::vector<const char*> arguments = {"first", "second", "third", "fourth"};
  for (const QueryOperation& row : kQueryOperations) {
    directory.write_probe_script("write_hex " + hex_of(std::string("answer of ") + row.name + "\r\n"));
    const std::vector<const char*> own(arguments.begin(), arguments.begin() + static_cast<long>(row.argument_count));
    EXPECT_EQ(take_answer(call_export(row.name, own)), std::string("answer of ") + row.name);
    const ProbeRecord record = directory.take_probe_record();
    ASSERT_EQ(record.shell_arguments.size(), row.argument_count + 2) << row.name;
    EXPECT_EQ(record.shell_arguments[1], std::u16string(row.name, row.name + std::char_traits<char>::length(row.name)));
    const std::u16string expected[] = {u"first", u"second", u"third", u"fourth"};
    for (std::size_t i = 0; i < row.argument_count; ++i) EXPECT_EQ(record.shell_arguments[i + 2], expected[i]);
  }
  EXPECT_EQ(take_notices(), "");
}

// A wide export hands the tool its query's name, so that the tool cannot
// tell it from the narrow one, and its arguments as they are.
TEST(Exports, EachWideOneHandsItsQuerysNameAndItsArgumentsToTheTool) {
  WindowsWorkingDirectory directory;
  directory.install_probe();
  const std::vector<const wchar_t*> arguments = {L"first", L"\u4E2D\u6587", L"\u20AC\u00F1", L"fourth"};
  const std::u16string expected[] = {u"first", u"\u4E2D\u6587", u"\u20AC\u00F1", u"fourth"};
  for (const WideQueryOperation& row : kWideQueryOperations) {
    directory.write_probe_script("write_hex " + hex_of(std::string("answer of ") + row.name + "\r\n"));
    const std::vector<const wchar_t*> own(arguments.begin(), arguments.begin() + static_cast<long>(row.argument_count));
    EXPECT_EQ(take_answer(call_wide_export(row.name, own)), std::string("answer of ") + row.name);
    const ProbeRecord record = directory.take_probe_record();
    ASSERT_EQ(record.shell_arguments.size(), row.argument_count + 2) << row.name;
    const std::string query = row.query;
    EXPECT_EQ(record.shell_arguments[1], std::u16string(query.begin(), query.end()));
    for (std::size_t i = 0; i < row.argument_count; ++i) EXPECT_EQ(record.shell_arguments[i + 2], expected[i]);
  }
  EXPECT_EQ(take_notices(), "");
}

}  // namespace
}  // namespace tekvo::test
