// The whole call, from an export to the tool and back, over the POSIX layer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "result_file_cases.h"
#include "tekvo_DLL.h"
#include "test_directory.h"

namespace tekvo::test {
namespace {

namespace fs = std::filesystem;

void install_stand_in(const TestDirectory& directory) {
  fs::copy_file(TEKVO_STAND_IN_TOOL, directory.path() / "tekvo_exp_cmd");
}

TEST(RunQuery, TheToolReceivesEachArgumentWholeAndItsAnswerComesBack) {
  TestDirectory directory;
  install_stand_in(directory);
  StandardOutputCapture output;
  char* answer = get_nsrzsxx("a b", nullptr, "q\"uote\\", "\xE4\xB8\xAD");
  EXPECT_STREQ(answer,
               R"({"operation": "get_nsrzsxx", "arguments": ["a b", "", "q\"uote\\", "中"]})");
  EXPECT_EQ(output.finish(), "");
  EXPECT_FALSE(directory.result_file_exists());
  std::free(answer);
}

TEST(RunQuery, WithoutAToolTheAnswerIsCannotOpen) {
  TestDirectory directory;
  StandardOutputCapture output;
  char* answer = get_fpjcxx_ukey("a", "b", "c");
  EXPECT_STREQ(answer, kCannotOpen.c_str());
  EXPECT_EQ(output.finish(), kOpenFailedNotice);
  std::free(answer);
}

TEST(RunQuery, ACommandLinePastTheLimitStartsNothing) {
  TestDirectory directory;
  install_stand_in(directory);
  const std::string long_argument(40000, 'a');
  StandardOutputCapture output;
  char* answer = get_nsrjbxx_ukey(long_argument.c_str());
  EXPECT_STREQ(answer, kCannotOpen.c_str());
  EXPECT_EQ(output.finish(), kOpenFailedNotice);
  std::free(answer);
}

}  // namespace
}  // namespace tekvo::test
