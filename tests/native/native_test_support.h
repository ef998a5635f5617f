// These helpers give the native test programs what the shared working
// directory does not: StandardOutputCapture captures what the library writes
// to standard output meanwhile, and collect_result_here reads a result as a
// call does.
#ifndef TEKVO_TESTS_NATIVE_NATIVE_TEST_SUPPORT_H
#define TEKVO_TESTS_NATIVE_NATIVE_TEST_SUPPORT_H

#include <filesystem>
#include <string>

#include "working_directory.h"

namespace tekvo::test {

// Redirects file descriptor 1 to a file until `finish` returns what was written.
class StandardOutputCapture {
 public:
  StandardOutputCapture();
  ~StandardOutputCapture();
  std::string finish();

 private:
  int saved_ = -1;
  std::filesystem::path file_;
};

// Runs collect_result in the current directory, found as a call finds it.
char* collect_result_here();

}  // namespace tekvo::test

#endif
