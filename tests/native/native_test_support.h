// TestDirectory makes a fresh, empty working directory for one test, and
// StandardOutputCapture captures what the library writes to standard output
// meanwhile.
#ifndef TEKVO_TESTS_NATIVE_TEST_DIRECTORY_H
#define TEKVO_TESTS_NATIVE_TEST_DIRECTORY_H

#include <filesystem>
#include <string>

namespace tekvo::test {

class TestDirectory {
 public:
  TestDirectory();
  ~TestDirectory();
  TestDirectory(const TestDirectory&) = delete;
  TestDirectory& operator=(const TestDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void write_result_file(const std::string& bytes) const;
  bool result_file_exists() const;

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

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
