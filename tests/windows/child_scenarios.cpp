// These scenarios need a host process of their own: one that has never
// started the tool, or one whose standard output was unusable when it loaded
// the DLL, or was closed after it, or changed before the DLL's next load.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "result_file_cases.h"
#include "read_file.h"
#include "windows_test_support.h"

namespace tekvo::test {

// These scenarios are defined in wait_limit_test.cpp.
bool a_limited_call_that_waits_for_the_lock();
bool a_blocked_notice_holds_up_no_other_call();
bool a_call_under_the_limit_it_was_started_with(unsigned long limit);

namespace {

// Any failed check ends the child with a message and a non-zero exit code.
bool check(bool condition, const char* what) {
  if (!condition) std::fprintf(stderr, "child check failed: %s\n", what);
  return condition;
}

char* call_nsrjbxx() { return call_export("get_nsrjbxx", {"a", "b"}); }

// Runs the three answer paths, each of which would write a notice or not.
bool answers_hold_without_notices() {
  WorkingDirectory directory;
  bool ok = check(take_answer(call_nsrjbxx()) == kCannotOpen, "no file gives -2");
  directory.write_result_file("answer\r\n");
  ok &= check(take_answer(call_nsrjbxx()) == "answer", "a file gives its answer");
  directory.write_result_file("\r\nlater");
  ok &= check(take_answer(call_nsrjbxx()) == kNoAnswer, "an empty first line gives -3");
  ok &= check(take_answer(call_nsrjbxx()) == kCannotOpen, "again no file gives -2");
  return ok;
}

bool no_tool_keeps_priorities() {
  load_library_capturing_notices();
  WorkingDirectory directory;
  bool ok = check(take_answer(call_nsrjbxx()) == kCannotOpen, "no tool gives -2");
  ok &= check(take_notices() == kOpenFailedNotice, "with its notice");
  ok &= check(GetPriorityClass(GetCurrentProcess()) == NORMAL_PRIORITY_CLASS, "process priority unchanged");
  ok &= check(GetThreadPriority(GetCurrentThread()) == THREAD_PRIORITY_NORMAL, "thread priority unchanged");
  return ok;
}

bool notices_to_a_pipe_without_reader() {
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  if (!check(CreatePipe(&reader, &writer, nullptr, 0) != 0, "pipe created")) return false;
  CloseHandle(reader);
  load_library(writer);
  return answers_hold_without_notices();
}

bool notices_without_standard_output() {
  load_library(nullptr);
  return answers_hold_without_notices();
}

// The host closes the output it loaded the DLL with and opens a file of its
// own, which Windows gives the same handle value: the notices still go to the
// output of the load, and never into the host's file.
bool notices_keep_to_the_output_of_the_load() {
  WorkingDirectory directory;
  const std::wstring output_path = (directory.path() / L"output_at_load.bin").wstring();
  const std::wstring host_path = (directory.path() / L"host_file.bin").wstring();
  const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const HANDLE output = CreateFileW(output_path.c_str(), GENERIC_WRITE, sharing, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (!check(output != INVALID_HANDLE_VALUE, "output file created")) return false;
  load_library(output);
  CloseHandle(output);
  const HANDLE host_file = CreateFileW(host_path.c_str(), GENERIC_WRITE, sharing, nullptr, CREATE_ALWAYS, 0, nullptr);
  bool ok = check(host_file == output, "the host's file has the value of the closed output");
  ok &= check(take_answer(call_nsrjbxx()) == kCannotOpen, "no file gives -2");
  CloseHandle(host_file);
  ok &= check(read_file(host_path).empty(), "the host's file stays empty");
  ok &= check(read_file(output_path) == kOpenFailedNotice, "the notice goes to the output of the load");
  // The DLL closes its duplicate when it is unloaded, so that the directory can go.
  FreeLibrary(static_cast<HMODULE>(library_handle()));
  return ok;
}

// Standard output is read anew at each load, and so is whether it can be
// used: a pipe without reader drops the notices of the load that kept it,
// and the next load's notices go to the output that stands then.
bool notices_come_back_with_the_output_of_the_next_load() {
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  if (!check(CreatePipe(&reader, &writer, nullptr, 0) != 0, "pipe created")) return false;
  CloseHandle(reader);
  load_library(writer);
  WorkingDirectory directory;
  bool ok = check(take_answer(call_nsrjbxx()) == kCannotOpen, "no file gives -2 with the pipe");
  FreeLibrary(static_cast<HMODULE>(library_handle()));
  CloseHandle(writer);
  load_library_capturing_notices();
  ok &= check(take_answer(call_nsrjbxx()) == kCannotOpen, "no file gives -2 after the next load");
  ok &= check(take_notices() == kOpenFailedNotice, "with its notice");
  return ok;
}

}  // namespace

int run_child_scenario(const std::string& scenario) {
  static const std::map<std::string, std::function<bool()>> scenarios = {
      {"no_tool_keeps_priorities", no_tool_keeps_priorities},
      {"notices_to_a_pipe_without_reader", notices_to_a_pipe_without_reader},
      {"notices_without_standard_output", notices_without_standard_output},
      {"notices_keep_to_the_output_of_the_load", notices_keep_to_the_output_of_the_load},
      {"notices_come_back_with_the_output_of_the_next_load", notices_come_back_with_the_output_of_the_next_load},
      {"a_limited_call_that_waits_for_the_lock", a_limited_call_that_waits_for_the_lock},
      {"a_blocked_notice_holds_up_no_other_call", a_blocked_notice_holds_up_no_other_call},
      {"a_call_under_a_limit_of_500_ms", [] { return a_call_under_the_limit_it_was_started_with(500); }},
      {"a_call_without_a_limit", [] { return a_call_under_the_limit_it_was_started_with(0); }},
  };
  const auto found = scenarios.find(scenario);
  if (found == scenarios.end()) {
    std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
    return 2;
  }
  return found->second() ? 0 : 1;
}

}  // namespace tekvo::test
