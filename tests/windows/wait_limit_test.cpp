// These tests bound a host's wait with tekvo_set_wait_limit: a call waits at
// most the limit in all, for its directory's lock and for its tool, then ends
// the tool, leaves no result file and answers {"code": "-4"} with its notice;
// without a limit, and within it, calls answer as they always have.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "operation_call.h"
#include "result_file_cases.h"
#include "windows_test_support.h"

namespace tekvo::test {
namespace {

namespace fs = std::filesystem;

unsigned long set_wait_limit(unsigned long milliseconds) {
  return call_set_wait_limit(export_address(kSetWaitLimitExport), milliseconds);
}

// Sets a limit for a test and takes it away at the end, whatever happens.
class WaitLimit {
 public:
  explicit WaitLimit(unsigned long milliseconds) { set_wait_limit(milliseconds); }
  ~WaitLimit() { set_wait_limit(0); }
  WaitLimit(const WaitLimit&) = delete;
  WaitLimit& operator=(const WaitLimit&) = delete;
};

struct TimedCall {
  std::string answer;
  ULONGLONG milliseconds;
};

TimedCall timed_call() {
  const ULONGLONG start = GetTickCount64();
  std::string answer = take_answer(call_export("get_nsrjbxx_ukey", {"x"}));
  return {answer, GetTickCount64() - start};
}

bool process_gone(unsigned long process_id) {
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, process_id);
  if (process == nullptr) return true;
  const bool gone = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return gone;
}

class WaitLimited : public testing::Test {
 protected:
  WaitLimited() {
    directory_.install_probe();
    take_notices();
  }
  WorkingDirectory directory_;
};

// A tool that never ends, and one that writes its answer and then never ends,
// are each ended after the limit, and what they wrote reaches no call.
TEST_F(WaitLimited, AToolThatDoesNotEndIsEndedAfterTheLimitAndLeavesNoAnswer) {
  const WaitLimit limit(500);
  for (const std::string& script :
       {std::string("delay_ms 600000"), "write_hex " + hex_of("half an answer\r\n") + "\ndelay_ms 600000"}) {
    SCOPED_TRACE(script);
    directory_.write_probe_script(script);
    const TimedCall call = timed_call();
    EXPECT_EQ(call.answer, kTimedOut);
    EXPECT_GE(call.milliseconds, 480u);
    EXPECT_LE(call.milliseconds, 3000u);
    EXPECT_EQ(take_notices(), kTimedOutNotice);
    const ProbeRecord record = directory_.take_probe_record();
    ASSERT_TRUE(record.present);
    EXPECT_TRUE(process_gone(record.process_id)) << "the tool still runs";
    EXPECT_FALSE(directory_.result_file_exists());
  }
  // The next call, whose tool answers, gets its own answer.
  directory_.write_probe_script("write_hex " + hex_of("the next answer\r\n"));
  EXPECT_EQ(timed_call().answer, "the next answer");
  EXPECT_EQ(take_notices(), "");
}

// A tool that starts a helper, as launchers and wrapper scripts do, and does
// not end is ended with its helper: what the helper would write 1 s after its
// start reaches neither this call nor the next, whose tool writes nothing and
// runs past that moment.
TEST_F(WaitLimited, AToolThatIsEndedTakesTheProcessesItStartedWithIt) {
  directory_.write_probe_script("detach_write_hex 1000 " + hex_of("child 508\r\n") + "\ndelay_ms 600000");
  {
    const WaitLimit limit(500);
    const TimedCall call = timed_call();
    EXPECT_EQ(call.answer, kTimedOut);
    EXPECT_LE(call.milliseconds, 3000u);
    EXPECT_EQ(take_notices(), kTimedOutNotice);
  }
  ASSERT_TRUE(directory_.take_probe_record().present);
  directory_.write_probe_script("delay_ms 1500");
  EXPECT_EQ(timed_call().answer, kCannotOpen);
  EXPECT_EQ(take_notices(), kOpenFailedNotice);
  EXPECT_FALSE(directory_.result_file_exists());
  EXPECT_FALSE(fs::exists(directory_.path() / L"probe_helper_done")) << "the helper outlived the tool's end";
}

// Only a call that ends its tool ends the tool's helpers: a helper that a tool
// which ended by itself left running goes on and writes its file.
TEST_F(WaitLimited, AHelperOfAToolThatEndsByItselfRunsOn) {
  const WaitLimit limit(5000);
  directory_.write_probe_script("detach_write_hex 1000 " + hex_of("the helper's answer\r\n"));
  EXPECT_EQ(timed_call().answer, kCannotOpen);
  EXPECT_EQ(take_notices(), kOpenFailedNotice);
  for (int i = 0; i < 500 && !fs::exists(directory_.path() / L"probe_helper_done"); ++i) Sleep(20);
  ASSERT_TRUE(fs::exists(directory_.path() / L"probe_helper_done")) << "the helper did not run on";
  directory_.write_probe_script("exit 0");
  EXPECT_EQ(timed_call().answer, "the helper's answer");
}

TEST_F(WaitLimited, AToolThatAnswersWithinTheLimitGivesItsAnswer) {
  const WaitLimit limit(5000);
  directory_.write_probe_script("delay_ms 200\nwrite_hex " + hex_of("in time\r\n"));
  EXPECT_EQ(timed_call().answer, "in time");
  EXPECT_EQ(take_notices(), "");
}

TEST_F(WaitLimited, NoLimitAfterALimitWaitsAsLongAsTheToolRuns) {
  EXPECT_EQ(set_wait_limit(500), 0u);
  EXPECT_EQ(set_wait_limit(0), 500u);
  directory_.write_probe_script("delay_ms 1500\nwrite_hex " + hex_of("late answer\r\n"));
  const TimedCall call = timed_call();
  EXPECT_EQ(call.answer, "late answer");
  EXPECT_GE(call.milliseconds, 1400u);
  EXPECT_EQ(take_notices(), "");
}

// A second host in the same directory, with a limit, calls while this host's
// call (without one) runs its tool for 4 s: the second gives up after its
// limit without starting anything, and this host gets its own answer.
TEST_F(WaitLimited, AHostThatDoesNotGetTheLockInTimeStartsNothing) {
  directory_.write_probe_script("delay_ms 4000\nwrite_hex " + hex_of("the first host's answer\r\n"));
  std::string first;
  std::thread call([&] { first = take_answer(call_export("get_nsrjbxx_ukey", {"x"})); });
  for (int i = 0; i < 300 && !fs::exists(directory_.path() / L"probe_record.txt"); ++i) Sleep(20);
  ASSERT_TRUE(directory_.take_probe_record().present) << "the first host's tool never ran";
  EXPECT_EQ(run_child("a_limited_call_that_waits_for_the_lock"), 0u);
  EXPECT_FALSE(fs::exists(directory_.path() / L"probe_record.txt")) << "the second host started a tool";
  call.join();
  EXPECT_EQ(first, "the first host's answer");
  EXPECT_EQ(take_notices(), "");
}

}  // namespace

// This is the child's side of the last test: it calls in the directory of its
// parent, whose call holds the lock.
bool a_limited_call_that_waits_for_the_lock() {
  load_library_capturing_notices();
  set_wait_limit(500);
  const TimedCall call = timed_call();
  const bool ok = call.answer == kTimedOut && call.milliseconds >= 480 && call.milliseconds <= 3000 &&
                  take_notices() == kTimedOutNotice;
  if (!ok) std::fprintf(stderr, "the limited call answered %s after %llu ms\n", call.answer.c_str(), call.milliseconds);
  return ok;
}

}  // namespace tekvo::test
