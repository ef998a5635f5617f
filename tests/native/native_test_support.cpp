#include "test_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "call_files.h"
#include "collect_result.h"
#include "platform/platform.h"
#include "read_file.h"

namespace tekvo::test {
namespace fs = std::filesystem;

namespace {
fs::path make_temporary_directory() {
  std::string pattern = (fs::temp_directory_path() / "tekvo-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}
}  // namespace

TestDirectory::TestDirectory() : previous_(fs::current_path()), path_(make_temporary_directory()) {
  fs::current_path(path_);
}

TestDirectory::~TestDirectory() {
  fs::current_path(previous_);
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void TestDirectory::write_result_file(const std::string& bytes) const {
  fs::create_directories(path_ / "data");
  std::ofstream(path_ / "data" / "temp.log", std::ios::binary) << bytes;
}

bool TestDirectory::result_file_exists() const { return fs::exists(path_ / "data" / "temp.log"); }

StandardOutputCapture::StandardOutputCapture() : file_(make_temporary_directory() / "stdout") {
  std::fflush(stdout);
  saved_ = dup(STDOUT_FILENO);
  const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, STDOUT_FILENO);
  close(fd);
}

std::string StandardOutputCapture::finish() {
  if (saved_ >= 0) {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
  }
  return read_file(file_);
}

StandardOutputCapture::~StandardOutputCapture() {
  finish();
  std::error_code ignored;
  fs::remove_all(file_.parent_path(), ignored);
}

char* collect_result_here() {
  platform::CallDirectory* const directory = platform::open_call_directory(kCallFiles);
  const CollectedResult result = collect_result(directory);
  platform::close_call_directory(directory);
  if (!result.notice.empty()) write_notice(result.notice);
  return result.answer;
}

}  // namespace tekvo::test
