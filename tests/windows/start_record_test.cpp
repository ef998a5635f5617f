// This test checks the record the export tool is started with, field by
// field, since what a failed start shows and where the tool runs depend on
// it, and no test of a whole call can see a message box or a security prompt
// that the shell would show.
#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace
}  // namespace tekvo::platform
