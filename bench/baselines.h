// The native and the Windows benchmark hosts share these baselines, the readers
// that the library's answer reader is held to. Each host hands the readers its
// own raw read: `read(buffer, capacity)` returns the bytes read, 0 at the end
// or on failure.
#ifndef TEKVO_BENCH_BASELINES_H
#define TEKVO_BENCH_BASELINES_H

#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "answer_line.h"
#include "collect_result.h"
#include "platform/platform.h"

namespace tekvo::bench {

inline constexpr std::size_t kBaselineReadSize = std::size_t{1024} * 1024;

// Does the least any reader must do: reads in large blocks and finds each LF
// with memchr, stopping at the first empty line. Returns the lines seen.
template <typename Read>
std::size_t count_lines_in_blocks(Read&& read) {
  static std::vector<char> buffer(kBaselineReadSize);
  std::size_t lines = 0;
  bool line_started = false;
  for (;;) {
    const std::size_t got = read(buffer.data(), buffer.size());
    if (got == 0) break;
    const char* p = buffer.data();
    const char* const end = p + got;
    while (const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
      const char* line_feed = static_cast<const char*>(found);
      if (line_feed == p && !line_started) return lines;
      ++lines;
      line_started = false;
      p = line_feed + 1;
    }
    if (p != end) line_started = true;
  }
  return lines;
}

// Does the least any reader that returns a line as long as the file must do:
// reads it into one fresh block of `capacity` bytes, in a single read (the
// loop only takes up a short read), and looks at nothing. Returns the bytes
// read.
template <typename Read>
std::size_t read_into_block(char* block, std::size_t capacity, Read&& read) {
  std::size_t filled = 0;
  while (filled < capacity) {
    const std::size_t got = read(block + filled, capacity - filled);
    if (got == 0) break;
    filled += got;
  }
  return filled;
}

// Does all a reader of a file that starts with an empty line needs: one read,
// as large as the library's first. Returns the bytes read.
template <typename Read>
std::size_t first_read(Read&& read) {
  char buffer[kFirstReadSize];
  return read(buffer, sizeof buffer);
}

// The obvious reader applies the same answer rule over std::getline.
inline std::size_t getline_baseline(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::string answer;
  while (std::getline(in, line) && !line.empty()) answer = line;
  return answer.size();
}

// AnswerCheck tells how much of the library's answer a caller looks at: its
// whole length, or only whether there is one. Timed runs look at no more, since
// strlen over a long answer costs about as much as finding it.
enum class AnswerCheck { length, presence };

// Returns the library's answer for an opened result file: its length (1 for
// any answer when only its presence is checked), 0 for none. Closes the file.
inline std::size_t library_answer_of(platform::Handle file, AnswerCheck check) {
  char* block = read_answer_block(file);
  platform::close_result_file(file);
  if (block == nullptr) return 0;
  const std::size_t length = check == AnswerCheck::length ? std::strlen(block) : 1;
  platform::release_memory(block);
  return length;
}

}  // namespace tekvo::bench

#endif
