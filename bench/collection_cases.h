// These are the result files the collection benchmarks read, for the native
// and the Windows benchmark programs alike. They are written once into a
// directory the caller owns (and deletes), then read from the page cache.
#ifndef TEKVO_BENCH_COLLECTION_CASES_H
#define TEKVO_BENCH_COLLECTION_CASES_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tekvo::bench {

constexpr std::uint64_t kMiB = 1024 * 1024;

struct CollectionCase {
  const char* name;
  std::uint64_t leading_empty;  // LFs before the lines: the answer rule stops at the first
  std::uint64_t line_length;    // bytes of each line, its LF included
  std::uint64_t lines;
  std::uint64_t size() const { return leading_empty + line_length * lines; }
  std::uint64_t longest_line() const { return line_length - 1; }
  // The answer rule stops at the first empty line, so a file that starts with
  // one is done after the first read.
  bool starts_empty() const { return leading_empty > 0; }
  // A file of one line holds a line as long as the file, whose answer needs
  // fresh memory of that size.
  bool one_line() const { return lines == 1; }
  // Returns the length of the answer the library must find, 0 for none.
  std::uint64_t answer_length() const { return starts_empty() ? 0 : line_length - 1; }
};

// Returns the cases in full sizes, or in tiny ones for a smoke run that only
// checks that all works.
inline std::vector<CollectionCase> collection_cases(bool smoke) {
  const std::uint64_t unit = smoke ? 64 * 1024 : 1024 * kMiB;
  return {
      {"lines_100_bytes", 0, 100, unit / 100},
      {"lines_16_bytes", 0, 16, unit / 16},
      {"one_line", 0, unit / 4 + 1, 1},
      {"non_empty_lines_at_the_end", unit / 4, 100, 10},
  };
}

// Returns the files a call through tekvo_DLL.dll reads under Wine: 256 MiB of
// lines of each length (64 KiB in a smoke run), each the result file of a
// working directory of its own.
inline std::vector<CollectionCase> dll_collection_cases(bool smoke) {
  const std::uint64_t size = smoke ? 64 * 1024 : 256 * kMiB;
  return {
      {"dll_lines_16_bytes", 0, 16, size / 16},
      {"dll_lines_100_bytes", 0, 100, size / 100},
      {"dll_lines_1000_bytes", 0, 1000, size / 1000},
  };
}

inline std::string case_path(const std::string& directory, const CollectionCase& c) {
  return directory + "/" + c.name + ".log";
}

// Writes `count` copies of `line`, a few MiB at a time.
inline bool write_repeated(std::FILE* file, const std::string& line, std::uint64_t count) {
  const std::uint64_t per_write = std::max<std::uint64_t>(1, 4 * kMiB / line.size());
  std::string batch;
  for (std::uint64_t i = 0; i < std::min(per_write, count); ++i) batch += line;
  while (count > 0) {
    const std::uint64_t n = std::min(per_write, count);
    const std::size_t bytes = static_cast<std::size_t>(n * line.size());
    if (std::fwrite(batch.data(), 1, bytes, file) != bytes) return false;
    count -= n;
  }
  return true;
}

// Returns a line of the case, its LF included: the alphabet over and over, in
// capitals in the last line, so that an answer shows its reader read the file
// to its end.
inline std::string case_line(const CollectionCase& c, bool last) {
  std::string line(static_cast<std::size_t>(c.line_length), '\n');
  for (std::size_t i = 0; i + 1 < line.size(); ++i) line[i] = static_cast<char>((last ? 'A' : 'a') + i % 26);
  return line;
}

// Writes the case's file at `path` unless one of its size is already there.
inline bool ensure_case_file(const std::string& path, const CollectionCase& c) {
  if (std::FILE* existing = std::fopen(path.c_str(), "rb")) {
    const bool complete = std::fseek(existing, 0, SEEK_END) == 0 &&
                          static_cast<std::uint64_t>(std::ftell(existing)) == c.size();
    std::fclose(existing);
    if (complete) return true;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // A line as long as the file is made once, as the last line.
  const bool ok = write_repeated(file, "\n", c.leading_empty) &&
                  (c.lines == 1 || write_repeated(file, case_line(c, false), c.lines - 1)) &&
                  write_repeated(file, case_line(c, true), 1);
  return std::fclose(file) == 0 && ok;
}

}  // namespace tekvo::bench

#endif
