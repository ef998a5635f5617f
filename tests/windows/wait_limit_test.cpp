// These tests bound a host's wait with tekvo_set_wait_limit: a call waits at
// most the limit in all, for its directory's lock, for its tool and while it
// reads the result file, then ends the tool, leaves no result file and answers
// {"code": "-4"} with its notice; a call whose turn comes at its deadline
// starts nothing. Without a limit, and within it, calls answer as they always
// have, and a call blocked in its notice holds up no other. The limit lives in
// the process's environment: it outlives an unload of the DLL, a host started
// with TEKVO_DLL_WAIT_LIMIT gets that limit, and the sets of many threads
// each return the limit of the set before them.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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
  WindowsWorkingDirectory directory_;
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

// The limit set before an unload bounds the first call after the next load,
// and the next set returns it: the DLL is really gone in between, and the
// limit was kept in the process's environment.
TEST_F(WaitLimited, ALimitOutlivesAnUnloadOfTheDll) {
  const WaitLimit limit(500);
  EXPECT_EQ(limit_variable(), L"500");
  ASSERT_TRUE(FreeLibrary(static_cast<HMODULE>(library_handle())));
  ASSERT_EQ(GetModuleHandleW(L"tekvo_DLL.dll"), nullptr) << "the DLL stayed loaded";
  load_library_capturing_notices();
  directory_.write_probe_script("delay_ms 600000");
  const TimedCall call = timed_call();
  EXPECT_EQ(call.answer, kTimedOut);
  EXPECT_GE(call.milliseconds, 480u);
  EXPECT_LE(call.milliseconds, 3000u);
  EXPECT_EQ(take_notices(), kTimedOutNotice);
  EXPECT_EQ(set_wait_limit(500), 500u);
}

// Eight threads set limits of their own at once: every limit set is returned
// by exactly one later set, or is the last one, so that no two sets returned
// the same previous limit and none was lost.
TEST(WaitLimitFromManyThreads, EachSetReturnsTheLimitOfTheSetBeforeIt) {
  constexpr unsigned long kThreads = 8;
  constexpr unsigned long kSetsPerThread = 250;
  set_wait_limit(0);
  std::vector<std::vector<unsigned long>> returned(kThreads);
  std::vector<std::thread> threads;
  for (unsigned long t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &returned] {
      for (unsigned long k = 0; k < kSetsPerThread; ++k) returned[t].push_back(set_wait_limit(1000000 + t * 1000 + k));
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<unsigned long> previous{set_wait_limit(0)};
  std::vector<unsigned long> set{0};
  for (unsigned long t = 0; t < kThreads; ++t) {
    previous.insert(previous.end(), returned[t].begin(), returned[t].end());
    for (unsigned long k = 0; k < kSetsPerThread; ++k) set.push_back(1000000 + t * 1000 + k);
  }
  std::sort(previous.begin(), previous.end());
  std::sort(set.begin(), set.end());
  std::vector<unsigned long> returned_too_often;
  std::vector<unsigned long> never_returned;
  std::set_difference(previous.begin(), previous.end(), set.begin(), set.end(), std::back_inserter(returned_too_often));
  std::set_difference(set.begin(), set.end(), previous.begin(), previous.end(), std::back_inserter(never_returned));
  EXPECT_EQ(returned_too_often, std::vector<unsigned long>{});
  EXPECT_EQ(never_returned, std::vector<unsigned long>{});
  EXPECT_EQ(limit_variable(), L"0");
}

// A host started with TEKVO_DLL_WAIT_LIMIT in its environment calls before it
// sets any limit: a value of decimal milliseconds, blanks around it allowed,
// bounds the call; any other value is no limit (a parse that wrapped past 32
// bits would take 4294967796 for 500).
TEST(WaitLimitFromTheEnvironment, AHostStartedWithTheVariableGetsItsLimit) {
  const struct {
    std::string value;
    const char* scenario;
  } cases[] = {
      {"500", "a_call_under_a_limit_of_500_ms"},
      {" 500\t", "a_call_under_a_limit_of_500_ms"},
      {"0", "a_call_without_a_limit"},
      {"", "a_call_without_a_limit"},
      {"half a second", "a_call_without_a_limit"},
      {"-500", "a_call_without_a_limit"},
      {"4294967796", "a_call_without_a_limit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("TEKVO_DLL_WAIT_LIMIT=\"" + c.value + "\"");
    const LimitVariable value(std::wstring(c.value.begin(), c.value.end()));
    EXPECT_EQ(run_child(c.scenario), 0u);
  }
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

// The limit covers the reading of the result file too: a file that takes
// longer to read than the limit is read no further, and goes as a file after
// an ended tool does. It is 64 GB of NULs after its first line, since 4 GB
// can be read to their end within the limit.
TEST(WaitLimitedReading, AFileThatTakesLongerToReadThanTheLimitIsCutShortAndDeleted) {
  WindowsWorkingDirectory directory;
  directory.write_result_file("A\r\n");
  directory.extend_result_file(std::uint64_t{64} << 30);
  take_notices();
  const WaitLimit limit(1000);
  const TimedCall call = timed_call();
  EXPECT_EQ(call.answer, kTimedOut);
  EXPECT_LE(call.milliseconds, 5000u);
  EXPECT_EQ(take_notices(), kTimedOutNotice);
  EXPECT_FALSE(directory.result_file_exists());
}

// The DLL's clock jumps an hour ahead as soon as the call has waited for its
// lock, so that its turn comes after its deadline; and its starts of the tool
// are counted, since a tool ended at once may not get to write its record.
std::atomic<bool> clock_jumped{false};
std::atomic<int> tool_starts{0};
decltype(&WaitForSingleObject) real_wait = nullptr;
decltype(&GetTickCount64) real_clock = nullptr;
decltype(&ShellExecuteExW) real_start = nullptr;

DWORD WINAPI wait_and_jump_the_clock(HANDLE object, DWORD milliseconds) {
  const DWORD waited = real_wait(object, milliseconds);
  clock_jumped = true;
  return waited;
}

ULONGLONG WINAPI jumping_clock() { return real_clock() + (clock_jumped ? 3600000 : 0); }

BOOL WINAPI counted_start(SHELLEXECUTEINFOW* start) {
  ++tool_starts;
  return real_start(start);
}

TEST_F(WaitLimited, ACallWhoseTurnComesAtItsDeadlineStartsNothing) {
  directory_.write_probe_script("write_hex " + hex_of("too late\r\n"));
  {
    const ImportHook wait("KERNEL32.dll", "WaitForSingleObject", reinterpret_cast<void*>(&wait_and_jump_the_clock));
    const ImportHook clock("KERNEL32.dll", "GetTickCount64", reinterpret_cast<void*>(&jumping_clock));
    const ImportHook start("SHELL32.dll", "ShellExecuteExW", reinterpret_cast<void*>(&counted_start));
    real_wait = wait.original<decltype(&WaitForSingleObject)>();
    real_clock = clock.original<decltype(&GetTickCount64)>();
    real_start = start.original<decltype(&ShellExecuteExW)>();
    clock_jumped = false;
    tool_starts = 0;
    const WaitLimit limit(60000);
    EXPECT_EQ(take_answer(call_export("get_nsrjbxx_ukey", {"x"})), kTimedOut);
  }
  EXPECT_TRUE(clock_jumped) << "the call did not wait for its lock";
  EXPECT_EQ(tool_starts, 0) << "the call started its tool";
  EXPECT_EQ(take_notices(), kTimedOutNotice);
  EXPECT_FALSE(directory_.take_probe_record().present) << "the call started its tool";
}

// A host whose standard output is a pipe that nobody drains blocks in the
// notice of its call; another call of the host in that directory is served
// meanwhile, and the blocked call answers once the pipe is drained.
TEST(BlockedNotice, HoldsUpNoOtherCall) { EXPECT_EQ(run_child("a_blocked_notice_holds_up_no_other_call"), 0u); }

// Fills the pipe's buffer to the last byte, so that the next write to
// `writer` blocks until the pipe is read.
bool fill_pipe(HANDLE writer) {
  DWORD mode = PIPE_NOWAIT;
  if (!SetNamedPipeHandleState(writer, &mode, nullptr, nullptr)) return false;
  const std::string filler(4096, 'f');
  for (const DWORD size : {DWORD{4096}, DWORD{1}}) {
    DWORD written = 0;
    while (WriteFile(writer, filler.data(), size, &written, nullptr) && written > 0) {
    }
  }
  mode = PIPE_WAIT;
  return SetNamedPipeHandleState(writer, &mode, nullptr, nullptr) != FALSE;
}

// Waits up to 10 s for a call to return; one that does not by then ends the
// child with `what`, as its blocked thread could not be joined.
void await_return(const std::atomic<bool>& returned, const char* what) {
  const ULONGLONG start = GetTickCount64();
  while (!returned && GetTickCount64() - start < 10000) Sleep(10);
  if (returned) return;
  std::fprintf(stderr, "%s\n", what);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 1);
}

}  // namespace

// This is the child's side of AHostThatDoesNotGetTheLockInTimeStartsNothing:
// it calls in the directory of its parent, whose call holds the lock.
bool a_limited_call_that_waits_for_the_lock() {
  load_library_capturing_notices();
  set_wait_limit(500);
  const TimedCall call = timed_call();
  const bool ok = call.answer == kTimedOut && call.milliseconds >= 480 && call.milliseconds <= 3000 &&
                  take_notices() == kTimedOutNotice;
  if (!ok) std::fprintf(stderr, "the limited call answered %s after %llu ms\n", call.answer.c_str(), call.milliseconds);
  return ok;
}

// This is the child's side of AHostStartedWithTheVariableGetsItsLimit: it
// calls before it sets any limit, and then sets none, which returns the limit
// its call had. With `limit` (500 ms) the call gives up on a tool that never
// ends; without one (0) it waits for a tool that answers after 1.5 s.
bool a_call_under_the_limit_it_was_started_with(unsigned long limit) {
  load_library_capturing_notices();
  const WindowsWorkingDirectory directory;
  directory.install_probe();
  directory.write_probe_script(limit != 0 ? "delay_ms 600000"
                                          : "delay_ms 1500\nwrite_hex " + hex_of("late answer\r\n"));
  const TimedCall call = timed_call();
  const std::string notices = take_notices();
  const unsigned long previous = set_wait_limit(0);
  const bool answered = limit != 0 ? call.answer == kTimedOut && call.milliseconds + 20 >= limit &&
                                         call.milliseconds <= 3000 && notices == kTimedOutNotice
                                   : call.answer == "late answer" && call.milliseconds >= 1400 && notices.empty();
  if (!answered || previous != limit)
    std::fprintf(stderr, "the call answered %s after %llu ms; the limit in force was %lu ms\n", call.answer.c_str(),
                 call.milliseconds, previous);
  return answered && previous == limit;
}

// This is the child's side of BlockedNotice: its standard output is a full
// pipe from the load of the DLL on.
bool a_blocked_notice_holds_up_no_other_call() {
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  if (!CreatePipe(&reader, &writer, nullptr, 4096) || !fill_pipe(writer)) {
    std::fprintf(stderr, "cannot make a full pipe\n");
    return false;
  }
  load_library(writer);
  WindowsWorkingDirectory directory;
  // No tool and no result file: the call answers -2 and writes its notice.
  std::string blocked_answer;
  std::atomic<bool> blocked_returned{false};
  std::thread blocked([&] {
    blocked_answer = take_answer(call_export("get_nsrjbxx_ukey", {"blocked"}));
    blocked_returned = true;
  });
  // The blocked call has read no file, or it would answer with the other
  // call's. The other call runs in a thread of its own too, since a call that
  // waited out its limit would block in its notice as well.
  Sleep(1000);
  directory.write_result_file("the other call's answer\r\n");
  std::string other_answer;
  std::atomic<bool> other_returned{false};
  std::thread other([&] {
    const WaitLimit limit(2000);
    other_answer = take_answer(call_export("get_fpjcxx_ukey", {"a", "b", "c"}));
    other_returned = true;
  });
  await_return(other_returned, "the other call was held up");
  other.join();
  bool ok = other_answer == "the other call's answer";
  if (!ok) std::fprintf(stderr, "the other call answered %s\n", other_answer.c_str());
  if (blocked_returned) {
    std::fprintf(stderr, "the blocked call returned before its notice was read\n");
    ok = false;
  }
  std::string drained;
  std::thread drain([&] {
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(reader, buffer, sizeof buffer, &read, nullptr) && read > 0) drained.append(buffer, read);
  });
  await_return(blocked_returned, "the blocked call did not return after the pipe was drained");
  blocked.join();
  // The pipe breaks once the DLL's copy of the handle and this one are closed.
  FreeLibrary(static_cast<HMODULE>(library_handle()));
  CloseHandle(writer);
  drain.join();
  CloseHandle(reader);
  if (blocked_answer != kCannotOpen) {
    std::fprintf(stderr, "the blocked call answered %s\n", blocked_answer.c_str());
    ok = false;
  }
  const std::string notice = kOpenFailedNotice;
  if (drained.size() < notice.size() || drained.compare(drained.size() - notice.size(), notice.size(), notice) != 0) {
    std::fprintf(stderr, "the notice did not come through the pipe\n");
    ok = false;
  }
  return ok;
}

}  // namespace tekvo::test
