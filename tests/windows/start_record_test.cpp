// This test checks the record the export tool is started with, field by
// field, since what a failed start shows and where the tool runs depend on
// it, and no test of a whole call can see a message box or a security prompt
// that the shell would show.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform.windows.h"

namespace tekvo::platform {
namespace {

TEST(StartRecord, OpensTheToolHiddenInTheCallsDirectoryAndAsksTheShellForNoMessagesOrZoneChecks) {
  const wchar_t tool[] = L"C:\\Host dir\\tekvo_exp_cmd.exe";
  const wchar_t directory[] = L"C:\\Host dir";
  const wchar_t parameters[] = L"get_nsrjbxx a \"b c\"";
  const SHELLEXECUTEINFOW record = export_tool_start_record(tool, directory, parameters);
  EXPECT_EQ(record.cbSize, sizeof(SHELLEXECUTEINFOW));
#if defined(__i386__) || defined(_M_IX86)
  EXPECT_EQ(record.cbSize, 60u);
#endif
  EXPECT_EQ(record.fMask, static_cast<ULONG>(SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOZONECHECKS));
  EXPECT_EQ(record.hwnd, nullptr);
  EXPECT_STREQ(record.lpVerb, L"open");
  EXPECT_EQ(record.lpFile, tool);
  EXPECT_EQ(record.lpParameters, parameters);
  EXPECT_EQ(record.lpDirectory, directory);
  EXPECT_EQ(record.nShow, SW_HIDE);
  // Everything else stays zero.
  SHELLEXECUTEINFOW rest = record;
  rest.cbSize = 0;
  rest.fMask = 0;
  rest.lpVerb = nullptr;
  rest.lpFile = nullptr;
  rest.lpParameters = nullptr;
  rest.lpDirectory = nullptr;
  rest.nShow = 0;
  const SHELLEXECUTEINFOW zero = {};
  EXPECT_EQ(std::memcmp(&rest, &zero, sizeof rest), 0);
}

// The shell starts no program by a path of MAX_PATH units or more. In a
// directory where the tool's path would be that long, from 242 units on, the
// tool is started by the directory's short path, and the command-line limit
// counts the tool's path as it is started.
TEST(StartRecord, AToolPathTooLongForTheShellIsStartedByTheDirectorysShortPath) {
  wchar_t temporary[MAX_PATH];
  const std::wstring root = std::wstring(temporary, GetTempPathW(MAX_PATH, temporary)) + L"tekvo_start_record_" +
                            std::to_wstring(GetCurrentProcessId());
  const std::wstring tool_name = L"\\tekvo_exp_cmd.exe";
  // The directories are made, and removed in the reverse order, through the
  // long path prefix; an earlier run may have left them.
  std::vector<std::wstring> made;
  const auto make = [&made](const std::wstring& path) {
    made.push_back(L"\\\\?\\" + path);
    return CreateDirectoryW(made.back().c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
  };
  ASSERT_TRUE(make(root));
  for (const std::size_t length : {240u, 241u, 242u, 250u, 300u}) {
    SCOPED_TRACE(length);
    // The components stay short, since a Linux file system under Wine takes
    // at most 255 bytes in one.
    std::wstring path = root + L"\\" + std::to_wstring(length);
    for (;;) {
      ASSERT_TRUE(make(path));
      if (path.size() >= length) break;
      const std::size_t rest = length - path.size() - 1;
      path += L"\\" + std::wstring(rest > 120 ? 100 : rest, L'd');
    }
    std::size_t start_length = 0;
    wchar_t* const start = tool_start_directory(path.c_str(), path.size(), start_length);
    std::size_t started_length = path.size();
    if (path.size() + tool_name.size() < MAX_PATH) {
      EXPECT_EQ(start, nullptr);
    } else {
      ASSERT_NE(start, nullptr);
      wchar_t short_form[1024];
      const DWORD short_length = GetShortPathNameW((L"\\\\?\\" + path).c_str(), short_form, 1024);
      EXPECT_EQ(std::wstring(start, start_length), std::wstring(short_form + 4, short_length - 4));
      EXPECT_LT(start_length + tool_name.size(), static_cast<std::size_t>(MAX_PATH));
      started_length = start_length;
      release_memory(start);
    }
    ASSERT_TRUE(SetCurrentDirectoryW(path.c_str()));
    CallDirectory* const directory = open_call_directory();
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(export_tool_path_length(*directory), started_length + tool_name.size());
    close_call_directory(directory);
    SetCurrentDirectoryW(temporary);
  }
  for (auto directory = made.rbegin(); directory != made.rend(); ++directory) RemoveDirectoryW(directory->c_str());
}

}  // namespace
}  // namespace tekvo::platform
