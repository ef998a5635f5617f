/*
 * Standard output is switched at the file descriptor, so both stdio text and direct writes to
 * descriptor 1 land in the capture's temporary file, which finishing reads back.
 */
#include "native_test_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "call_files.h"
#include "collect_result.h"
#include "platform/platform.h"
#include "read_file.h"

namespace tekvo::test {
namespace fs = std::filesystem;

StandardOutputCapture::StandardOutputCapture() : file_(unused_temporary_path(u"_stdout")) {
  // Flushed first, so text buffered before the capture goes to the old output.
  std::fflush(stdout);
  saved_ = dup(STDOUT_FILENO);
  const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, STDOUT_FILENO);
  close(fd);
}

std::string StandardOutputCapture::finish() {
  // saved_ becomes -1 once restored, so the destructor can finish again after a test has.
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
  fs::remove(file_, ignored);
}

char* collect_result_here() {
  platform::CallDirectory* const directory = platform::open_call_directory(kCallFiles);
  const CollectedResult result = collect_result(directory);
  platform::close_call_directory(directory);
  if (!result.notice.empty()) write_notice(result.notice);
  return result.answer;
}

}  // namespace tekvo::test
