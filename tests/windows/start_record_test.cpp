// These tests check the parts of the record the export tool is started with
// that no whole call can observe, since the shell would show a message box or
// a security prompt without them, and the path the tool is started by where
// its directory's path is too long for the shell. The record's other parts
// are held by what the probe tool sees of its start: its directory, its
// arguments, its hidden window, and a call that waits for it.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "call_files.h"
#include "platform/platform.h"
#include "platform/platform.windows.h"

namespace tekvo::platform {
namespace {

TEST(StartRecord, AsksTheShellForNoMessagesNoZoneChecksAndNoPrompt) {
  const wchar_t tool[] = L"C:\\Host dir\\tekvo_exp_cmd.exe";
  const SHELLEXECUTEINFOW record = export_tool_start_record(tool, L"C:\\Host dir", L"get_nsrjbxx a");
  // Only these mask bits are set; the waits need the first, and no bit asks
  // the shell to read one of the record's other fields.
  const ULONG known_bits = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOZONECHECKS;
  const struct {
    const char* what;
    bool holds;
  } unseen_parts[] = {
      {"SEE_MASK_FLAG_NO_UI: no message box for a failed start", (record.fMask & SEE_MASK_FLAG_NO_UI) != 0},
      {"SEE_MASK_NOZONECHECKS: no security prompt for a downloaded tool", (record.fMask & SEE_MASK_NOZONECHECKS) != 0},
      {"no other mask bit", (record.fMask & ~known_bits) == 0},
      {"no owner window for anything the shell shows", record.hwnd == nullptr},
      {"the verb open, which asks for no elevation",
       record.lpVerb != nullptr && std::wcscmp(record.lpVerb, L"open") == 0},
  };
  for (const auto& part : unseen_parts) EXPECT_TRUE(part.holds) << part.what;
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
    wchar_t* const start = tool_start_directory(path.c_str(), path.size(), tool_name.size() - 1, start_length);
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
    CallDirectory* const directory = open_call_directory(kCallFiles);
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(export_tool_path_length(*directory), started_length + tool_name.size());
    close_call_directory(directory);
    SetCurrentDirectoryW(temporary);
  }
  for (auto directory = made.rbegin(); directory != made.rend(); ++directory) RemoveDirectoryW(directory->c_str());
}

}  // namespace
}  // namespace tekvo::platform
