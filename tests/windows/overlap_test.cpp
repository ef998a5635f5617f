// These tests make calls that overlap, through the real DLL: threads of one
// host and hosts in one working directory must each get their own answers,
// hosts in different directories must not wait for each other, and a call whose
// thread or process was ended while it ran must not keep the next call from its
// answer. The token tool (token_tool.cpp) answers each call with its own token.
//
// Run as `--host key=value ...` the program is one of several hosts in the
// current directory (see HostOptions); the tests start those hosts.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwctype>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "start_process.h"
#include "windows_test_support.h"

namespace tekvo::test {
namespace {

namespace fs = std::filesystem;

// Makes one call whose tool answers `token` after `delay_ms`; with
// `running_event`, the tool sets that event once it runs.
std::string token_call(const std::string& token, int delay_ms, const std::string& running_event = "") {
  const std::string delay = std::to_string(delay_ms);
  char* answer = running_event.empty()
                     ? call_export("get_nsrjbxx", {token.c_str(), delay.c_str()})
                     : call_export("get_nsrzsxx", {token.c_str(), delay.c_str(), running_event.c_str(), ""});
  return take_answer(answer);
}

struct CallResults {
  int wrong = 0;
  std::string first_wrong;
  long long longest_ms = 0;
};

// Runs `threads` threads that make `calls` calls each, every one with a token
// of its own.
CallResults run_threads(int threads, int calls, int delay_ms, const std::string& tag) {
  std::vector<CallResults> results(static_cast<std::size_t>(threads));
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      CallResults& mine = results[static_cast<std::size_t>(t)];
      for (int c = 0; c < calls; ++c) {
        const std::string token = tag + "-" + std::to_string(t) + "-" + std::to_string(c);
        const auto start = std::chrono::steady_clock::now();
        // Each tool takes a few milliseconds more or less, so that the calls
        // interleave.
        const std::string answer = token_call(token, delay_ms + (t * 7 + c) % 4);
        const auto took = std::chrono::steady_clock::now() - start;
        mine.longest_ms =
            std::max<long long>(mine.longest_ms, std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
        if (answer != token) {
          if (mine.wrong++ == 0) mine.first_wrong = token + " got " + answer;
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  CallResults all;
  for (const CallResults& r : results) {
    if (all.wrong == 0 && r.wrong > 0) all.first_wrong = r.first_wrong;
    all.wrong += r.wrong;
    all.longest_ms = std::max(all.longest_ms, r.longest_ms);
  }
  return all;
}

// HostOptions holds a host's options, given as `--host key=value ...`: threads,
// calls, delay (ms), tag (of the tokens), report (the file the results go to),
// and optionally ready and go (named events: the host sets ready once it has
// loaded the DLL and starts its calls when go is set).
using HostOptions = std::map<std::string, std::string>;

int run_host(const HostOptions& options) {
  load_library_capturing_notices();
  if (options.count("ready") != 0) {
    const std::wstring ready(options.at("ready").begin(), options.at("ready").end());
    const std::wstring go(options.at("go").begin(), options.at("go").end());
    SetEvent(OpenEventW(EVENT_MODIFY_STATE, FALSE, ready.c_str()));
    WaitForSingleObject(OpenEventW(SYNCHRONIZE, FALSE, go.c_str()), INFINITE);
  }
  const CallResults results = run_threads(std::stoi(options.at("threads")), std::stoi(options.at("calls")),
                                          std::stoi(options.at("delay")), options.at("tag"));
  std::ofstream(options.at("report")) << results.wrong << ' ' << results.longest_ms << ' ' << results.first_wrong;
  return 0;
}

std::string unique_event_name(const std::string& what) {
  static int counter = 0;
  return "tekvo_test_" + what + "_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter);
}

// Returns `--host` and the options, the report file among them, as main reads
// them.
std::wstring host_arguments(HostOptions options, const fs::path& report) {
  options["report"] = report.string();
  std::wstring arguments = L"--host";
  for (const auto& [key, value] : options)
    arguments += L" " + std::wstring(key.begin(), key.end()) + L"=" + std::wstring(value.begin(), value.end());
  return arguments;
}

// A Host is a host process of this program in `directory`.
class Host {
 public:
  Host(const fs::path& directory, const HostOptions& options)
      : report_(directory / ("report_" + options.at("tag"))),
        process_({this_program(), host_arguments(options, report_), directory}) {
    if (!process_.started()) ADD_FAILURE() << "cannot start a host";
  }

  // Waits for the host's end and reads its report.
  CallResults results() const {
    CallResults results;
    results.wrong = -1;
    if (!process_.started()) return results;
    process_.wait();
    std::ifstream report(report_);
    report >> results.wrong >> results.longest_ms;
    std::getline(report, results.first_wrong);
    return results;
  }

 private:
  fs::path report_;
  Process process_;
};

class Event {
 public:
  explicit Event(const std::string& name, bool manual_reset)
      : name_(name), handle_(CreateEventW(nullptr, manual_reset, FALSE, std::wstring(name.begin(), name.end()).c_str())) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event() { CloseHandle(handle_); }
  const std::string& name() const { return name_; }
  HANDLE handle() const { return handle_; }

 private:
  std::string name_;
  HANDLE handle_;
};

// Starts two hosts, each making one call of `delay_ms` once both are ready;
// returns how long each call took.
std::vector<long long> pair_of_calls(const fs::path& first, const fs::path& second, int delay_ms) {
  const Event ready(unique_event_name("ready"), false);
  const Event go(unique_event_name("go"), true);
  std::vector<std::unique_ptr<Host>> hosts;
  int tag = 0;
  for (const fs::path& directory : {first, second}) {
    hosts.push_back(std::make_unique<Host>(
        directory, HostOptions{{"threads", "1"}, {"calls", "1"}, {"delay", std::to_string(delay_ms)},
                               {"tag", "pair" + std::to_string(++tag)}, {"ready", ready.name()}, {"go", go.name()}}));
  }
  for (std::size_t i = 0; i < hosts.size(); ++i) EXPECT_EQ(WaitForSingleObject(ready.handle(), 60000), WAIT_OBJECT_0);
  SetEvent(go.handle());
  std::vector<long long> took;
  for (const auto& host : hosts) {
    const CallResults results = host->results();
    EXPECT_EQ(results.wrong, 0) << results.first_wrong;
    took.push_back(results.longest_ms);
  }
  return took;
}

// Waits until the tool of a call that was cut off has written its file, and
// takes the file away, so that it answers no later call.
void remove_late_answer(const WindowsWorkingDirectory& directory) {
  for (int i = 0; i < 100 && !directory.result_file_exists(); ++i) Sleep(50);
  Sleep(100);
  DeleteFileW((directory.path() / L"data" / L"temp.log").c_str());
}

// Runs, as a thread, a call whose long tool sets the event named by `event`.
DWORD WINAPI call_to_be_ended(void* event) {
  token_call("ended", 1500, *static_cast<const std::string*>(event));
  return 0;
}

TEST(Overlap, EveryThreadOfOneHostGetsItsOwnAnswers) {
  WindowsWorkingDirectory directory;
  directory.install_token_tool();
  take_notices();
  const CallResults results = run_threads(8, 50, 0, "thread");
  EXPECT_EQ(results.wrong, 0) << results.first_wrong;
  EXPECT_EQ(hex_of(take_notices()), "") << "no status text was given";
  EXPECT_FALSE(directory.result_file_exists());
}

// Calls that begin while a wait limit is set and calls that begin while none
// is, on several threads of one host in one directory: each gets its own
// answer or {"code": "-4"}, never another call's.
TEST(Overlap, CallsWithAndWithoutAWaitLimitEachGetTheirOwnAnswerOrGiveUp) {
  WindowsWorkingDirectory directory;
  directory.install_token_tool();
  using SetWaitLimit = unsigned long(__cdecl*)(unsigned long);
  const auto set_wait_limit = reinterpret_cast<SetWaitLimit>(export_address("tekvo_set_wait_limit"));
  std::atomic<bool> done{false};
  std::thread toggler([&] {
    for (unsigned long round = 0; !done; ++round) {
      set_wait_limit(round % 2 == 0 ? 40 : 0);
      Sleep(15);
    }
    set_wait_limit(0);
  });
  std::vector<int> wrong(8);
  std::vector<int> timed_out(8);
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([&, t] {
      for (int c = 0; c < 20; ++c) {
        const std::string token = "limit-" + std::to_string(t) + "-" + std::to_string(c);
        const std::string answer = token_call(token, 20);
        if (answer == R"({"code": "-4"})") {
          ++timed_out[static_cast<std::size_t>(t)];
        } else if (answer != token) {
          ++wrong[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  done = true;
  toggler.join();
  int all_wrong = 0;
  int all_timed_out = 0;
  for (int t = 0; t < 8; ++t) {
    all_wrong += wrong[static_cast<std::size_t>(t)];
    all_timed_out += timed_out[static_cast<std::size_t>(t)];
  }
  EXPECT_EQ(all_wrong, 0) << "calls got another call's answer";
  EXPECT_GT(all_timed_out, 0) << "no call met a limit: the test shows nothing";
  EXPECT_LT(all_timed_out, 160) << "no call ran without a limit: the test shows nothing";
  take_notices();
  remove_late_answer(directory);
}

TEST(Overlap, EveryHostInOneDirectoryGetsItsOwnAnswers) {
  WindowsWorkingDirectory directory;
  directory.install_token_tool();
  std::vector<std::unique_ptr<Host>> hosts;
  for (int h = 0; h < 4; ++h) {
    hosts.push_back(std::make_unique<Host>(
        directory.path(),
        HostOptions{{"threads", "4"}, {"calls", "25"}, {"delay", "0"}, {"tag", "host" + std::to_string(h)}}));
  }
  for (const auto& host : hosts) {
    const CallResults results = host->results();
    EXPECT_EQ(results.wrong, 0) << results.first_wrong;
  }
  EXPECT_FALSE(directory.result_file_exists());
}

TEST(Overlap, HostsInOneDirectoryWaitForEachOtherHoweverTheyNameIt) {
  WindowsWorkingDirectory directory(u"_Named");
  directory.install_token_tool();
  // This names the same directory in other letters' case, and with a "." at
  // its end.
  std::wstring other = directory.path().wstring();
  std::transform(other.begin(), other.end(), other.begin(), [](wchar_t c) { return std::towupper(c); });
  const std::vector<long long> took = pair_of_calls(directory.path(), fs::path(other + L"\\."), 1000);
  EXPECT_GE(std::max(took[0], took[1]), 1900) << "one call waits for the other's whole tool";
  EXPECT_FALSE(directory.result_file_exists());
}

// Two directories whose data\ is one folder share one result file: the second
// directory's data\ is a link to the first's, and their hosts take turns.
class OverlapThroughALink : public testing::TestWithParam<LinkKind> {};

TEST_P(OverlapThroughALink, HostsInDirectoriesWhoseDataIsOneFolderWaitForEachOther) {
  WindowsWorkingDirectory first;
  first.install_token_tool();
  fs::create_directories(first.path() / L"data");
  const WindowsWorkingDirectory second;
  second.install_token_tool();
  const DirectoryLink link(GetParam(), second.path() / L"data", first.path() / L"data");
  ASSERT_TRUE(link.made()) << "no link can be made here";
  const std::vector<long long> took = pair_of_calls(first.path(), second.path(), 1000);
  EXPECT_GE(std::max(took[0], took[1]), 1900) << "one call waits for the other's whole tool";
  EXPECT_FALSE(first.result_file_exists());
}

INSTANTIATE_TEST_SUITE_P(Kinds, OverlapThroughALink, testing::Values(LinkKind::junction, LinkKind::symbolic_link),
                         [](const testing::TestParamInfo<LinkKind>& kind) {
                           return kind.param == LinkKind::junction ? "junction" : "symbolic_link";
                         });

TEST(Overlap, HostsInDifferentDirectoriesDoNotWaitForEachOther) {
  WindowsWorkingDirectory first;
  first.install_token_tool();
  const WindowsWorkingDirectory second;  // made the current one last: the first stays put
  second.install_token_tool();
  const std::vector<long long> took = pair_of_calls(first.path(), second.path(), 1000);
  EXPECT_LT(std::max(took[0], took[1]), 1800) << "each call took about its own tool's second";
}

TEST(Overlap, ACallWhoseThreadWasEndedLeavesTheDirectoryToTheNextCall) {
  WindowsWorkingDirectory directory;
  directory.install_token_tool();
  const Event running(unique_event_name("running"), true);
  std::string event_name = running.name();
  const HANDLE thread = CreateThread(nullptr, 0, call_to_be_ended, &event_name, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(running.handle(), 30000), WAIT_OBJECT_0) << "the first call's tool never ran";
  ASSERT_TRUE(TerminateThread(thread, 1));
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(token_call("after", 0), "after");
  remove_late_answer(directory);
  take_notices();
}

TEST(Overlap, ACallWhoseProcessWasEndedLeavesTheDirectoryToTheNextHost) {
  WindowsWorkingDirectory directory;
  directory.install_token_tool();
  const Event running(unique_event_name("running"), true);
  // This host's one call runs its tool with `running`, and the host is ended
  // then.
  const Process host({this_program(),
                      L"--call ended 1500 " + std::wstring(running.name().begin(), running.name().end()),
                      directory.path()});
  ASSERT_TRUE(host.started());
  ASSERT_EQ(WaitForSingleObject(running.handle(), 30000), WAIT_OBJECT_0) << "the host's tool never ran";
  ASSERT_TRUE(TerminateProcess(host.handle(), 1));
  host.wait();
  EXPECT_EQ(token_call("after", 0), "after");
  remove_late_answer(directory);
  take_notices();
}

}  // namespace
}  // namespace tekvo::test

int main(int argc, char** argv) {
  using namespace tekvo::test;
  if (argc >= 2 && std::string(argv[1]) == "--host") {
    HostOptions options;
    for (int i = 2; i < argc; ++i) {
      const std::string option = argv[i];
      const std::size_t equals = option.find('=');
      options[option.substr(0, equals)] = option.substr(equals + 1);
    }
    return run_host(options);
  }
  // With `--call TOKEN DELAY_MS RUNNING_EVENT`, the program makes one call
  // that is cut off while its tool runs.
  if (argc == 5 && std::string(argv[1]) == "--call") {
    load_library_capturing_notices();
    token_call(argv[2], std::stoi(argv[3]), argv[4]);
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  load_library_capturing_notices();
  return RUN_ALL_TESTS();
}
