// These tests run the whole call, from an export to the tool and back, over
// the POSIX layer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "read_file.h"
#include "result_file_cases.h"
#include "run_query.h"
#include "tekvo_DLL.h"
#include "native_test_support.h"

namespace tekvo::test {
namespace {

namespace fs = std::filesystem;

TEST(RunQuery, TheToolReceivesEachArgumentWholeAndItsAnswerComesBack) {
  WorkingDirectory directory;
  directory.install_stand_in();
  StandardOutputCapture output;
  char* answer = get_nsrzsxx("a b", nullptr, "q\"uote\\", "\xE4\xB8\xAD");
  EXPECT_STREQ(answer,
               R"({"operation": "get_nsrzsxx", "arguments": ["a b", "", "q\"uote\\", "中"]})");
  EXPECT_EQ(output.finish(), "");
  EXPECT_FALSE(directory.result_file_exists());
  std::free(answer);
}

// The wide exports are Windows' alone; natively the core hands the POSIX
// layer UTF-16 arguments all the same, which reach the tool in UTF-8, null
// and low pointers as empty arguments in their places.
TEST(RunQuery, Utf16ArgumentsReachTheToolWhole) {
  WorkingDirectory directory;
  directory.install_stand_in();
  StandardOutputCapture output;
  const char16_t* const arguments[] = {u"\u4E2D\u6587 \u20AC\u00F1\U0001F600", nullptr, u"q\"uote\\",
                                       reinterpret_cast<const char16_t*>(std::uintptr_t{0xFFFF})};
  char* answer = run_query({"get_nsrzsxx", 4, nullptr, arguments});
  EXPECT_STREQ(answer, R"({"operation": "get_nsrzsxx", "arguments": ["中文 €ñ😀", "", "q\"uote\\", ""]})");
  EXPECT_EQ(output.finish(), "");
  EXPECT_FALSE(directory.result_file_exists());
  std::free(answer);
}

TEST(RunQuery, WithoutAToolTheAnswerIsCannotOpen) {
  WorkingDirectory directory;
  StandardOutputCapture output;
  char* answer = get_fpjcxx_ukey("a", "b", "c");
  EXPECT_STREQ(answer, kCannotOpen.c_str());
  EXPECT_EQ(output.finish(), kOpenFailedNotice);
  std::free(answer);
}

// The POSIX layer hands the arguments to the tool as its argv, as they are:
// an argument longer than any Windows command line arrives whole, and the
// command line's limit is the Windows layer's alone.
TEST(RunQuery, TheArgumentsReachTheToolAsTheyAreWithoutACommandLineLimit) {
  WorkingDirectory directory;
  directory.install_stand_in();
  const std::string longer_than_a_command_line(40000, 'a');
  StandardOutputCapture output;
  char* answer = get_nsrjbxx_ukey(longer_than_a_command_line.c_str());
  EXPECT_EQ(std::string(answer),
            R"({"operation": "get_nsrjbxx_ukey", "arguments": [")" + longer_than_a_command_line + R"("]})");
  std::free(answer);
  EXPECT_EQ(output.finish(), "");
  EXPECT_FALSE(directory.result_file_exists());
}

TEST(RunQuery, ACallKeepsItsDirectoryWhenTheHostMovesDuringIt) {
  WorkingDirectory second;
  second.install_stand_in();
  second.write_result_file("left in second\n");
  WorkingDirectory first;
  first.install_stand_in();
  std::ofstream(first.path() / "tekvo_exp_cmd.answers") << "* delay 1000\n";
  std::thread mover([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    fs::current_path(second.path());
  });
  char* answer = get_nsrjbxx_ukey("x");
  mover.join();
  EXPECT_STREQ(answer, R"({"operation": "get_nsrjbxx_ukey", "arguments": ["x"]})");
  std::free(answer);
  EXPECT_FALSE(first.result_file_exists());
  EXPECT_EQ(read_file(second.path() / "data" / "temp.log"), "left in second\n");
}

// With a wait limit, a tool that does not end in time is ended, and the call
// answers {"code": "-4"} with its notice; without one, or within it, the
// tool's answer comes back as always.
TEST(RunQuery, AWaitLimitEndsAToolThatRunsTooLong) {
  WorkingDirectory directory;
  directory.install_stand_in();
  std::ofstream(directory.path() / "tekvo_exp_cmd.answers") << "get_nsrjbxx_ukey delay 600000\nget_fpjcxx_ukey delay 300\n";
  StandardOutputCapture output;
  EXPECT_EQ(tekvo_set_wait_limit(400), 0u);
  const auto start = std::chrono::steady_clock::now();
  char* answer = get_nsrjbxx_ukey("x");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_STREQ(answer, R"({"code": "-4"})");
  std::free(answer);
  EXPECT_GE(took, std::chrono::milliseconds(380));
  EXPECT_LT(took, std::chrono::milliseconds(3000));
  answer = get_fpjcxx_ukey("a", "b", "c");
  EXPECT_STREQ(answer, R"({"operation": "get_fpjcxx_ukey", "arguments": ["a", "b", "c"]})");
  std::free(answer);
  EXPECT_EQ(tekvo_set_wait_limit(0), 400u);
  EXPECT_EQ(output.finish(), "\xB5\xC8\xB4\xFD\xB3\xAC\xCA\xB1\r\n");
  EXPECT_FALSE(directory.result_file_exists());
}

// The limit lives in the environment: a set writes TEKVO_DLL_WAIT_LIMIT, and
// a value put there by other means, as a host's start would, bounds the next
// call and is what the next set returns.
TEST(RunQuery, TheWaitLimitIsTheEnvironmentsVariable) {
  WorkingDirectory directory;
  directory.install_stand_in();
  std::ofstream(directory.path() / "tekvo_exp_cmd.answers") << "get_nsrjbxx_ukey delay 600000\n";
  EXPECT_EQ(tekvo_set_wait_limit(1234), 0u);
  EXPECT_STREQ(std::getenv("TEKVO_DLL_WAIT_LIMIT"), "1234");
  ASSERT_EQ(setenv("TEKVO_DLL_WAIT_LIMIT", " 400 ", 1), 0);
  StandardOutputCapture output;
  const auto start = std::chrono::steady_clock::now();
  char* answer = get_nsrjbxx_ukey("x");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_STREQ(answer, R"({"code": "-4"})");
  std::free(answer);
  EXPECT_GE(took, std::chrono::milliseconds(380));
  EXPECT_LT(took, std::chrono::milliseconds(3000));
  EXPECT_EQ(tekvo_set_wait_limit(0), 400u);
  EXPECT_STREQ(std::getenv("TEKVO_DLL_WAIT_LIMIT"), "0");
  EXPECT_EQ(output.finish(), "\xB5\xC8\xB4\xFD\xB3\xAC\xCA\xB1\r\n");
}

// A call that does not get its directory's lock within its limit starts
// nothing and leaves the result file to the call that holds the lock.
TEST(RunQuery, ACallThatDoesNotGetTheLockInTimeStartsNothing) {
  WorkingDirectory directory;
  directory.install_stand_in();
  std::ofstream(directory.path() / "tekvo_exp_cmd.answers") << "get_nsrjbxx delay 1500\n";
  std::string first;
  std::thread holder([&] {
    char* answer = get_nsrjbxx("holder", "x");
    first = answer;
    std::free(answer);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tekvo_set_wait_limit(300);
  StandardOutputCapture output;
  char* answer = get_nsrjbxx_ukey("limited");
  tekvo_set_wait_limit(0);
  EXPECT_STREQ(answer, R"({"code": "-4"})");
  std::free(answer);
  holder.join();
  EXPECT_EQ(first, R"({"operation": "get_nsrjbxx", "arguments": ["holder", "x"]})");
  EXPECT_EQ(output.finish(), "\xB5\xC8\xB4\xFD\xB3\xAC\xCA\xB1\r\n");
}

// A host whose standard output blocks (a pipe that nobody drains) blocks only
// the call that writes a notice, and only once that call has let go of its
// directory: another call there is served meanwhile.
TEST(RunQuery, ANoticeThatBlocksHoldsUpNoOtherCall) {
  WorkingDirectory directory;
  directory.install_stand_in();
  std::ofstream(directory.path() / "tekvo_exp_cmd.answers") << "get_nsrjbxx_ukey no-file\n";
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // The pipe is filled to the brim, so that the next write blocks.
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  const std::string filler(4096, 'f');
  while (write(ends[1], filler.data(), filler.size()) > 0) {
  }
  fcntl(ends[1], F_SETFL, 0);
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  dup2(ends[1], STDOUT_FILENO);
  std::string blocked_answer;
  std::thread blocked([&] {
    char* answer = get_nsrjbxx_ukey("blocked");
    blocked_answer = answer;
    std::free(answer);
  });
  // The blocked call's notice is waiting in its write by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  tekvo_set_wait_limit(2000);
  char* answer = get_fpjcxx_ukey("a", "b", "c");
  tekvo_set_wait_limit(0);
  EXPECT_STREQ(answer, R"({"operation": "get_fpjcxx_ukey", "arguments": ["a", "b", "c"]})");
  std::free(answer);
  EXPECT_EQ(blocked_answer, "") << "the blocked call returned before its notice was read";
  // Draining the pipe lets the blocked call's notice through.
  std::thread drain([&] {
    char buffer[4096];
    while (read(ends[0], buffer, sizeof buffer) > 0) {
    }
  });
  blocked.join();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(ends[1]);
  drain.join();
  close(ends[0]);
  EXPECT_EQ(blocked_answer, kCannotOpen);
}

// Makes the directory's result file `answer` followed by a hole of NULs up to
// `size` bytes, which takes no room on disk.
void write_sparse_result_file(const WorkingDirectory& directory, const std::string& answer, std::uint64_t size) {
  directory.write_result_file(answer);
  fs::resize_file(directory.path() / "data" / "temp.log", size);
}

// The wait limit covers reading the result file too: a file that takes longer
// to read than the time left is read no further, deleted, and answered -4.
// It is 64 GB, since 4 GB can be read to their end within the limit.
TEST(RunQuery, AWaitLimitEndsTheReadingOfAHugeResultFile) {
  WorkingDirectory directory;
  write_sparse_result_file(directory, "A\n", std::uint64_t{64} << 30);
  StandardOutputCapture output;
  tekvo_set_wait_limit(1000);
  const auto start = std::chrono::steady_clock::now();
  char* answer = get_nsrjbxx_ukey("x");
  const auto took = std::chrono::steady_clock::now() - start;
  tekvo_set_wait_limit(0);
  EXPECT_STREQ(answer, kTimedOut.c_str());
  std::free(answer);
  EXPECT_LT(took, std::chrono::milliseconds(5000));
  EXPECT_EQ(output.finish(), kTimedOutNotice);
  EXPECT_FALSE(directory.result_file_exists());
}

// A line of NULs is an answer whose text is empty; none of its bytes is
// kept, so however long it is, the block holds just the NUL.
TEST(RunQuery, ALongLineOfNulsTakesNoRoom) {
  WorkingDirectory directory;
  write_sparse_result_file(directory, "A\n", std::uint64_t{256} << 20);
  StandardOutputCapture output;
  char* answer = get_nsrjbxx_ukey("x");
  EXPECT_STREQ(answer, "");
  EXPECT_LT(malloc_usable_size(answer), std::size_t{64});
  std::free(answer);
  EXPECT_EQ(output.finish(), "");
  EXPECT_FALSE(directory.result_file_exists());
}

// Runs `threads` threads that make `calls` calls each with tokens of their
// own; returns how many answers were not their own call's echo.
int calls_not_answered_as_their_own(const std::string& tag, int threads, int calls) {
  std::vector<int> wrong(static_cast<std::size_t>(threads));
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int c = 0; c < calls; ++c) {
        const std::string token = tag + "-" + std::to_string(t) + "-" + std::to_string(c);
        char* answer = get_nsrjbxx(token.c_str(), "x");
        if (std::string(answer) != R"({"operation": "get_nsrjbxx", "arguments": [")" + token + R"(", "x"]})")
          ++wrong[static_cast<std::size_t>(t)];
        std::free(answer);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  int all = 0;
  for (const int w : wrong) all += w;
  return all;
}

TEST(RunQuery, CallsThatOverlapInOneDirectoryAreServedOneAfterTheOther) {
  // The tool takes a few milliseconds before it writes, so that calls meet.
  WorkingDirectory directory;
  directory.install_stand_in();
  std::ofstream(directory.path() / "tekvo_exp_cmd.answers") << "* delay 3\n";
  StandardOutputCapture output;
  EXPECT_EQ(calls_not_answered_as_their_own("thread", 4, 10), 0);
  // The hosts are processes, each with threads of its own, in the same
  // directory.
  std::vector<pid_t> hosts;
  for (int h = 0; h < 3; ++h) {
    const pid_t pid = fork();
    if (pid == 0) _exit(calls_not_answered_as_their_own("host" + std::to_string(h), 2, 10) == 0 ? 0 : 1);
    hosts.push_back(pid);
  }
  for (const pid_t pid : hosts) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a host got an answer not its own";
  }
  EXPECT_EQ(output.finish(), "") << "no status text was given";
  EXPECT_FALSE(directory.result_file_exists());
}

// DataIs tells what a directory's data folder is: a folder of its own or a
// symbolic link.
enum class DataIs { a_folder, a_link_to_the_others_data, a_link_to_the_other_directory, a_link_to_its_own_directory };

struct LinkedDirectories {
  const char* name;
  DataIs first_data;
  DataIs second_data;
};

void PrintTo(const LinkedDirectories& c, std::ostream* os) { *os << c.name; }

class RunQueryThroughLinks : public testing::TestWithParam<LinkedDirectories> {};

// Hosts in two directories call at once. Where their data folders are one
// folder they share one result file and must take turns; however the folders
// lead into each other, no call may wait for ever: the wait limit turns such a
// wait into {"code": "-4"}, which is not the call's own answer.
TEST_P(RunQueryThroughLinks, EveryHostGetsItsOwnAnswersAndNoneWaitsForEver) {
  const LinkedDirectories& c = GetParam();
  const WorkingDirectory first;
  const WorkingDirectory second;
  const struct {
    const WorkingDirectory& directory;
    const WorkingDirectory& other;
    DataIs data;
  } directories[] = {{first, second, c.first_data}, {second, first, c.second_data}};
  for (const auto& d : directories) {
    d.directory.install_stand_in();
    std::ofstream(d.directory.path() / "tekvo_exp_cmd.answers") << "* delay 3\n";
    const fs::path data = d.directory.path() / "data";
    switch (d.data) {
      case DataIs::a_folder:
        fs::create_directory(data);
        break;
      case DataIs::a_link_to_the_others_data:
        fs::create_directory_symlink(d.other.path() / "data", data);
        break;
      case DataIs::a_link_to_the_other_directory:
        fs::create_directory_symlink(d.other.path(), data);
        break;
      case DataIs::a_link_to_its_own_directory:
        fs::create_directory_symlink(".", data);
        break;
    }
  }
  std::vector<pid_t> hosts;
  for (std::size_t h = 0; h < 4; ++h) {
    const pid_t pid = fork();
    if (pid == 0) {
      fs::current_path(directories[h % 2].directory.path());
      tekvo_set_wait_limit(5000);
      _exit(calls_not_answered_as_their_own("host" + std::to_string(h), 2, 10) == 0 ? 0 : 1);
    }
    hosts.push_back(pid);
  }
  for (const pid_t pid : hosts) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a host got an answer not its own";
  }
  for (const auto& d : directories) EXPECT_FALSE(d.directory.result_file_exists());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunQueryThroughLinks,
    testing::Values(
        LinkedDirectories{"second_data_leads_to_first_data", DataIs::a_folder, DataIs::a_link_to_the_others_data},
        LinkedDirectories{"each_data_is_the_other_directory", DataIs::a_link_to_the_other_directory,
                          DataIs::a_link_to_the_other_directory},
        LinkedDirectories{"each_data_is_its_own_directory", DataIs::a_link_to_its_own_directory,
                          DataIs::a_link_to_its_own_directory}),
    [](const testing::TestParamInfo<LinkedDirectories>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace tekvo::test
