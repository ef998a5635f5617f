#include "collect_result.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "result_file_cases.h"
#include "test_directory.h"

namespace tekvo::test {
namespace {

class ResultFileTable : public testing::TestWithParam<ResultFileCase> {};

TEST_P(ResultFileTable, ReturnsTheBlockWritesTheNoticeAndDeletesTheFile) {
  const ResultFileCase& c = GetParam();
  TestDirectory directory;
  if (c.file) directory.write_result_file(*c.file);

  StandardOutputCapture output;
  char* block = collect_result();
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
  TestDirectory directory;
  std::filesystem::create_directories(directory.path() / "data" / "temp.log");
  StandardOutputCapture output;
  char* block = collect_result();
  EXPECT_STREQ(block, kCannotOpen.c_str());
  EXPECT_EQ(output.finish(), kOpenFailedNotice);
  std::free(block);
}

TEST(CollectResult, TwoCallsReturnTwoBlocksAndTheFirstStaysUnchanged) {
  TestDirectory directory;
  directory.write_result_file("first\n");
  char* first = collect_result();
  directory.write_result_file("second\n");
  char* second = collect_result();
  EXPECT_NE(first, second);
  EXPECT_STREQ(first, "first");
  EXPECT_STREQ(second, "second");
  std::free(first);
  std::free(second);
}

TEST(MakeAnswerBlock, CopiesUpToTheFirstNulAndZeroesTheRest) {
  char* block = make_answer_block(std::string_view("ab\0cd", 5));
  EXPECT_EQ(std::string(block, 6), std::string("ab\0\0\0\0", 6));
  std::free(block);
}

}  // namespace
}  // namespace tekvo::test
