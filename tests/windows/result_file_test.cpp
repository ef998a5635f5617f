// These tests read the result file through the real DLL and its Windows file
// layer: the bytes of every returned block, the notice bytes, and what
// becomes of the file.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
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
  WindowsWorkingDirectory directory;
  if (c.file) directory.write_result_file(*c.file);
  take_notices();
  EXPECT_EQ(take_block(call_without_tool(), c.block.size()), c.block);
  EXPECT_EQ(take_notices(), c.notice);
  EXPECT_FALSE(directory.result_file_exists());
}

INSTANTIATE_TEST_SUITE_P(Cases, ResultFile, testing::ValuesIn(result_file_cases()),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(ResultFileHeldOpen, TheDeletionFailsAndTheNextCallReadsItAgain) {
  WindowsWorkingDirectory directory;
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
  WindowsWorkingDirectory directory;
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

// A line of NULs is an answer whose text is empty. The host sees nothing of
// it past its first NUL, so however long it is, the block holds just the NUL.
TEST(ResultFileSpecial, ALongLineOfNulsTakesOneByte) {
  WindowsWorkingDirectory directory;
  directory.write_result_file("A\r\n");
  directory.extend_result_file(std::uint64_t{256} << 20);
  take_notices();
  char* const block = call_without_tool();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, block), 1u);
  EXPECT_EQ(take_block(block, 1), std::string(1, '\0'));
  EXPECT_EQ(take_notices(), "");
  EXPECT_FALSE(directory.result_file_exists());
}

// The call's deletion is hooked: `before_first_deletion` runs once, just
// before the DLL's first SetFileInformationByHandle, that is between the
// reading of the file and its deletion.
std::function<void()> before_first_deletion;
decltype(&SetFileInformationByHandle) real_set_file_information = nullptr;

BOOL WINAPI set_file_information_after_the_pause(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information,
                                                 DWORD size) {
  if (before_first_deletion) {
    const std::function<void()> pause = std::move(before_first_deletion);
    before_first_deletion = nullptr;
    pause();
  }
  return real_set_file_information(file, kind, information, size);
}

// A DeletionCase is what happens to the result file between the reading and
// the deletion: whether another opener holds it without sharing deletion and
// lets go of it in the pause, or whether a late file takes its name then.
// (While such a holder holds it, the call's own handle does not share
// deletion, and no late file can take the name.)
struct DeletionCase {
  const char* name;
  bool held;
  bool holder_lets_go;
  bool late_file;
  std::optional<std::string> left;  // the bytes data\temp.log holds after the call; nullopt: it is gone
};

const char kFirstFile[] = "first\r\n";
const char kLateFile[] = "late\r\n";

class ResultFileDeletion : public testing::TestWithParam<DeletionCase> {};

// Only the file that was read is deleted; a file put in its place while the
// call read it stays for the next call. A holder that does not share deletion
// still lets the call answer, and the file goes if the holder has let go by
// the time of the deletion.
TEST_P(ResultFileDeletion, DeletesOnlyTheFileThatWasRead) {
  const DeletionCase& c = GetParam();
  WindowsWorkingDirectory directory;
  directory.write_result_file(kFirstFile);
  const std::filesystem::path result_path = directory.path() / L"data" / L"temp.log";
  const std::filesystem::path late_path = directory.path() / L"data" / L"late.log";
  const std::filesystem::path aside_path = directory.path() / L"data" / L"read.log";
  std::ofstream(late_path, std::ios::binary) << kLateFile;
  HANDLE holder = INVALID_HANDLE_VALUE;
  if (c.held) {
    holder = CreateFileW(result_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  }
  bool replaced = false;
  DWORD replace_error = 0;
  before_first_deletion = [&] {
    if (c.holder_lets_go) {
      CloseHandle(holder);
      holder = INVALID_HANDLE_VALUE;
    }
    // The call's handle shares deletion, so the file that was read can be
    // renamed while it is open; Wine refuses to replace an open file by a
    // rename, so the late file takes the free name after that.
    if (c.late_file) {
      replaced = MoveFileExW(result_path.c_str(), aside_path.c_str(), 0) &&
                 MoveFileExW(late_path.c_str(), result_path.c_str(), 0);
      if (!replaced) replace_error = GetLastError();
    }
  };
  {
    const ImportHook hook("KERNEL32.dll", "SetFileInformationByHandle",
                          reinterpret_cast<void*>(&set_file_information_after_the_pause));
    real_set_file_information = hook.original<decltype(&SetFileInformationByHandle)>();
    take_notices();
    EXPECT_EQ(take_answer(call_without_tool()), "first");
  }
  EXPECT_FALSE(before_first_deletion) << "the call never deleted through a handle";
  before_first_deletion = nullptr;
  EXPECT_EQ(replaced, c.late_file) << "the late file did not take the name: " << replace_error;
  if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
  EXPECT_EQ(take_notices(), "");
  EXPECT_EQ(directory.result_file_exists(), c.left.has_value());
  if (c.left) {
    EXPECT_EQ(directory.result_file_bytes(), *c.left);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ResultFileDeletion,
                         testing::Values(DeletionCase{"not_held", false, false, false, std::nullopt},
                                         DeletionCase{"late_file", false, false, true, kLateFile},
                                         DeletionCase{"held_to_the_end", true, false, false, kFirstFile},
                                         DeletionCase{"holder_lets_go", true, true, false, std::nullopt}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(ResultFileSpecial, ADirectoryNamedTempLogDoesNotOpen) {
  WindowsWorkingDirectory directory;
  std::filesystem::create_directories(directory.path() / L"data" / L"temp.log");
  take_notices();
  EXPECT_EQ(take_answer(call_without_tool()), kCannotOpen);
  EXPECT_EQ(take_notices(), kOpenFailedNotice);
}

TEST(ResultFileSpecial, AReadOnlyFileIsReadAndStays) {
  WindowsWorkingDirectory directory;
  directory.write_result_file("read only\r\n");
  const std::wstring path = (directory.path() / L"data" / L"temp.log").wstring();
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(take_answer(call_without_tool()), "read only");
  EXPECT_TRUE(directory.result_file_exists());
  EXPECT_EQ(take_notices(), "");
}

TEST(AnswerBlocks, TwoCallsGiveTwoBlocksAndTheFirstStaysUnchanged) {
  WindowsWorkingDirectory directory;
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
