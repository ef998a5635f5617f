#include "collect_result.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "result_file_cases.h"
#include "native_test_support.h"

namespace tekvo::test {
namespace {

class ResultFileTable : public testing::TestWithParam<ResultFileCase> {};

TEST_P(ResultFileTable, ReturnsTheBlockWritesTheNoticeAndDeletesTheFile) {
  const ResultFileCase& c = GetParam();
  WorkingDirectory directory;
  if (c.file) directory.write_result_file(*c.file);

  StandardOutputCapture output;
  char* block = collect_result_here();
  const std::string notice = output.finish();

  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(block, c.block.size()), c.block);
  EXPECT_EQ(notice, c.notice);
  EXPECT_FALSE(directory.result_file_exists());
  std::free(block);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResultFileTable, testing::ValuesIn(result_file_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(CollectResult, DirectoryNamedLikeTheResultFileCannotBeOpened) {
  WorkingDirectory directory;
  std::filesystem::create_directories(directory.path() / "data" / "temp.log");
  StandardOutputCapture output;
  char* block = collect_result_here();
  EXPECT_STREQ(block, kCannotOpen.c_str());
  EXPECT_EQ(output.finish(), kOpenFailedNotice);
  std::free(block);
}

// Only a regular file is read: a FIFO would keep the read waiting for a
// writer while the call holds its directory's lock, and a device could hand
// out anything.
TEST(CollectResult, AResultFileThatIsNotARegularFileDoesNotOpenAndDoesNotBlock) {
  const struct {
    const char* name;
    void (*make)(const std::filesystem::path& path);
  } cases[] = {
      {"fifo", [](const std::filesystem::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"link_to_a_device", [](const std::filesystem::path& path) { std::filesystem::create_symlink("/dev/zero", path); }},
  };
  for (const auto& c : cases) {
    WorkingDirectory directory;
    std::filesystem::create_directories(directory.path() / "data");
    c.make(directory.path() / "data" / "temp.log");
    // A call that blocked would end the test program here.
    alarm(30);
    StandardOutputCapture output;
    char* block = collect_result_here();
    alarm(0);
    EXPECT_STREQ(block, kCannotOpen.c_str()) << c.name;
    EXPECT_EQ(output.finish(), kOpenFailedNotice) << c.name;
    std::free(block);
  }
}

TEST(CollectResult, TwoCallsReturnTwoBlocksAndTheFirstStaysUnchanged) {
  WorkingDirectory directory;
  directory.write_result_file("first\n");
  char* first = collect_result_here();
  directory.write_result_file("second\n");
  char* second = collect_result_here();
  EXPECT_NE(first, second);
  EXPECT_STREQ(first, "first");
  EXPECT_STREQ(second, "second");
  std::free(first);
  std::free(second);
}

// The notice stream's failure lasts for the process, so the scenario runs in a
// child of its own. Standard output is first a pipe whose reader has gone,
// then a writable file; the later notices must not reach the file.
TEST(NoticeOutput, OnceFailedItStaysFailedAndTheAnswersHold) {
  EXPECT_EXIT(
      {
        const auto answer = [] {
          char* block = collect_result_here();
          std::string text(block);
          std::free(block);
          return text;
        };
        WorkingDirectory directory;
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) std::exit(2);
        close(pipe_ends[0]);
        dup2(pipe_ends[1], 1);
        bool ok = answer() == kCannotOpen;
        const int file = open("output.bin", O_CREAT | O_RDWR | O_TRUNC, 0600);
        dup2(file, 1);
        ok = ok && answer() == kCannotOpen;
        directory.write_result_file("\nlater\n");
        ok = ok && answer() == kNoAnswer;
        ok = ok && lseek(file, 0, SEEK_END) == 0;
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(MakeAnswerBlock, CopiesUpToTheFirstNulAndZeroesTheRest) {
  char* block = make_answer_block(std::string_view("ab\0cd", 5));
  EXPECT_EQ(std::string(block, 6), std::string("ab\0\0\0\0", 6));
  std::free(block);
}

}  // namespace
}  // namespace tekvo::test
