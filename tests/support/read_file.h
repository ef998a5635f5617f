// read_file gives the test programs a whole file's bytes.
#ifndef TEKVO_TESTS_SUPPORT_READ_FILE_H
#define TEKVO_TESTS_SUPPORT_READ_FILE_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace tekvo::test {

// Returns every byte of the file at `path`; throws when it cannot be opened,
// so that a missing file fails the test rather than reading as empty.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream input(path, std::ios::binary);
  if (!input) throw std::runtime_error("cannot read " + path.u8string());
  return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

}  // namespace tekvo::test

#endif
