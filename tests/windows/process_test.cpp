// These tests check how the tool is started and waited for, what the call
// does to the host's priorities, and how the tool's own failures come back.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "result_file_cases.h"
#include "windows_test_support.h"

namespace tekvo::test {
namespace {

char* call_fplyxx() { return call_export("get_fplyxx", {"1", "2", "3", "4"}); }

TEST(ToolStart, HiddenInTheHostsDirectoryWaitedForAndPrioritiesRaised) {
  WindowsWorkingDirectory directory(u" with blanks \u4E2D\u6587 \u00E9");
  directory.install_probe();
  directory.write_probe_script("delay_ms 1500\nwrite_hex " + hex_of("late answer\r\n"));
  const ULONGLONG started = GetTickCount64();
  // The probe writes its answer only at the end of its delay: the answer is
  // there only because the call waited for the tool to end.
  EXPECT_EQ(take_answer(call_fplyxx()), "late answer");
  EXPECT_GE(GetTickCount64() - started, 1400u);
  const ProbeRecord record = directory.take_probe_record();
  ASSERT_TRUE(record.present);
  EXPECT_EQ(record.show_window, SW_HIDE);
  EXPECT_EQ(record.priority_class, static_cast<unsigned long>(IDLE_PRIORITY_CLASS));
  const std::wstring expected_directory = directory.path().wstring();
  EXPECT_EQ(std::wstring(record.current_directory.begin(), record.current_directory.end()), expected_directory);
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(REALTIME_PRIORITY_CLASS));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_TIME_CRITICAL);
  EXPECT_EQ(take_notices(), "");
}

TEST(ToolStart, WithoutAToolNothingIsWaitedForAndPrioritiesStay) {
  EXPECT_EQ(run_child("no_tool_keeps_priorities"), 0u);
}

struct ToolOutcome {
  const char* name;
  std::string script;
  std::string answer;
  std::string notice;
};

class ToolOutcomes : public testing::TestWithParam<ToolOutcome> {};

// Only the result file decides; the tool's exit code and its way of ending
// are not looked at.
TEST_P(ToolOutcomes, OnlyTheResultFileDecides) {
  const ToolOutcome& c = GetParam();
  WindowsWorkingDirectory directory;
  directory.install_probe();
  directory.write_probe_script(c.script);
  take_notices();
  EXPECT_EQ(take_answer(call_fplyxx()), c.answer);
  EXPECT_EQ(take_notices(), c.notice);
  EXPECT_FALSE(directory.result_file_exists());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolOutcomes,
    testing::Values(ToolOutcome{"writes_nothing", "", kCannotOpen, kOpenFailedNotice},
                    ToolOutcome{"fails_without_writing", "exit 3", kCannotOpen, kOpenFailedNotice},
                    ToolOutcome{"writes_then_fails", "write_hex " + hex_of("partial\r\n") + "\nexit 7", "partial", ""},
                    ToolOutcome{"crashes_without_writing", "crash", kCannotOpen, kOpenFailedNotice},
                    ToolOutcome{"writes_then_crashes", "write_hex " + hex_of("before crash\n") + "\ncrash",
                                "before crash", ""},
                    ToolOutcome{"writes_an_empty_file", "write_hex ", kNoAnswer, kNoAnswerNotice}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(ToolOutcome, AToolThatLeavesTheFileOpenWithSharingGetsItReadAgain) {
  WindowsWorkingDirectory directory;
  directory.install_probe();
  directory.write_probe_script("write_hex " + hex_of("kept open\r\n") + "\nhold");
  EXPECT_EQ(take_answer(call_fplyxx()), "kept open");
  EXPECT_TRUE(directory.result_file_exists()) << "the deletion should have failed";
  directory.write_probe_script("");
  EXPECT_EQ(take_answer(call_fplyxx()), "kept open");
  // Let the holder go, and wait until it has closed the file.
  std::ofstream(directory.path() / L"probe_release") << "release";
  for (int attempt = 0; attempt < 1000 && std::filesystem::exists(directory.path() / L"probe_holding"); ++attempt)
    Sleep(10);
  EXPECT_EQ(take_answer(call_fplyxx()), "kept open");
  EXPECT_FALSE(directory.result_file_exists());
  EXPECT_EQ(take_notices(), "");
}

TEST(StandardOutput, APipeWithoutReaderDropsTheNoticesAndTheAnswersHold) {
  EXPECT_EQ(run_child("notices_to_a_pipe_without_reader"), 0u);
}

TEST(StandardOutput, NoStandardOutputDropsTheNoticesAndTheAnswersHold) {
  EXPECT_EQ(run_child("notices_without_standard_output"), 0u);
}

TEST(StandardOutput, AHandleValueThatTheHostReusesNeverGetsANotice) {
  EXPECT_EQ(run_child("notices_keep_to_the_output_of_the_load"), 0u);
}

TEST(StandardOutput, NoticesDroppedAtOneLoadComeBackWithAUsableOutputAtTheNext) {
  EXPECT_EQ(run_child("notices_come_back_with_the_output_of_the_next_load"), 0u);
}

}  // namespace
}  // namespace tekvo::test
