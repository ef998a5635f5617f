// These tests read the result file through the real DLL and its Windows file
// layer: the bytes of every returned block, the notice bytes, and what
// becomes of the file.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "result_file_cases.h"
#include "windows_test_support.h"

namespace tekvo::test {
namespace {

// Calls with no tool in the directory, so that the start fails and only the
// file decides.
char* call_without_tool() { return call_export("get_nsrjbxx_ukey", {"x"}); }

class ResultFile : public testing::TestWithParam<ResultFileCase> {};

TEST_P(ResultFile, BlockNoticeAndDeletion) {
  const ResultFileCase& c = GetParam();
  WorkingDirectory directory;
  if (c.file) directory.write_result_file(*c.file);
  take_notices();
  EXPECT_EQ(take_block(call_without_tool(), c.block.size()), c.block);
  EXPECT_EQ(take_notices(), c.notice);
  EXPECT_FALSE(directory.result_file_exists());
}

INSTANTIATE_TEST_SUITE_P(Cases, ResultFile, testing::ValuesIn(result_file_cases()),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(ResultFileHeldOpen, TheDeletionFailsAndTheNextCallReadsItAgain) {
  WorkingDirectory directory;
  directory.write_result_file("held\r\n");
  const std::wstring path = (directory.path() / L"data" / L"temp.log").wstring();
  const HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(take_answer(call_without_tool()), "held");
  EXPECT_TRUE(directory.result_file_exists());
  EXPECT_EQ(take_answer(call_without_tool()), "held");
  CloseHandle(holder);
  EXPECT_EQ(take_answer(call_without_tool()), "held");
  EXPECT_FALSE(directory.result_file_exists());
  EXPECT_EQ(take_notices(), "");
}

TEST(ResultFileHeldOpen, AHolderThatSharesNothingMakesItUnopenable) {
  WorkingDirectory directory;
  directory.write_result_file("held\r\n");
  const std::wstring path = (directory.path() / L"data" / L"temp.log").wstring();
  const HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  take_notices();
  EXPECT_EQ(take_answer(call_without_tool()), kCannotOpen);
  EXPECT_EQ(take_notices(), kOpenFailedNotice);
  CloseHandle(holder);
  EXPECT_TRUE(directory.result_file_exists());
}

TEST(ResultFileSpecial, ADirectoryNamedTempLogDoesNotOpen) {
  WorkingDirectory directory;
  std::filesystem::create_directories(directory.path() / L"data" / L"temp.log");
  take_notices();
  EXPECT_EQ(take_answer(call_without_tool()), kCannotOpen);
  EXPECT_EQ(take_notices(), kOpenFailedNotice);
}

TEST(ResultFileSpecial, AReadOnlyFileIsReadAndStays) {
  WorkingDirectory directory;
  directory.write_result_file("read only\r\n");
  const std::wstring path = (directory.path() / L"data" / L"temp.log").wstring();
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(take_answer(call_without_tool()), "read only");
  EXPECT_TRUE(directory.result_file_exists());
  EXPECT_EQ(take_notices(), "");
}

TEST(AnswerBlocks, TwoCallsGiveTwoBlocksAndTheFirstStaysUnchanged) {
  WorkingDirectory directory;
  directory.write_result_file("first\r\n");
  char* first = call_without_tool();
  directory.write_result_file("second\r\n");
  char* second = call_without_tool();
  EXPECT_NE(first, second);
  EXPECT_STREQ(first, "first");
  EXPECT_EQ(take_answer(second), "second");
  EXPECT_EQ(take_answer(first), "first");
}

}  // namespace
}  // namespace tekvo::test
