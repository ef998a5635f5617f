// The baselines the library is compared with, shared by the native and the
// Windows benchmark hosts: the readers its answer reader is held to, and the
// conversion its composing is held to. Each host hands the readers its own raw
// read: `read(buffer, capacity)` returns the bytes read, 0 at the end or on
// failure.
#ifndef TEKVO_BENCH_BASELINES_H
#define TEKVO_BENCH_BASELINES_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "answer_line.h"
#include "collect_result.h"
#include "platform/platform.h"
#include "wide_text.h"

namespace tekvo::bench {

inline constexpr std::size_t kBaselineReadSize = std::size_t{1024} * 1024;

// The least any reader must do: read in large blocks and find each LF with
// memchr, stopping at the first empty line. Returns the lines seen.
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

// The least any reader that returns a line as long as the file must do: read
// it into one fresh block of `capacity` bytes, in a single read (the loop only
// takes up a short read), and look at nothing. Returns the bytes read.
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

// All a reader of a file that starts with an empty line needs: one read, as
// large as the library's first. Returns the bytes read.
template <typename Read>
std::size_t first_read(Read&& read) {
  char buffer[kFirstReadSize];
  return read(buffer, sizeof buffer);
}

// The obvious reader: the same answer rule over std::getline.
inline std::size_t getline_baseline(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::string answer;
  while (std::getline(in, line) && !line.empty()) answer = line;
  return answer.size();
}

// Four arguments of 10 MB each (64 KiB in a smoke run): plain text, all double
// quotes, all backslashes, and backslashes followed by one quote.
inline std::vector<std::string> composition_arguments(bool smoke) {
  const std::size_t size = smoke ? 64 * 1024 : 10 * 1000 * 1000;
  return {std::string(size, 'a'), std::string(size, '"'), std::string(size, '\\'),
          std::string(size - 1, '\\') + '"'};
}

// The conversion step of composing alone: every argument converted from the
// thread's code page by the library's own conversion, one after the other
// into one fresh text with room for them all, as composing converts them.
// With a `length` beyond the converted units, the text is then filled up to
// it, as the quoting of a composed text of that length writes it. Returns the
// text's length.
inline std::size_t convert_into_fresh_text(const std::vector<const char*>& arguments, std::size_t length = 0) {
  std::vector<std::size_t> lengths;
  std::size_t room = 0;
  for (const char* a : arguments) {
    lengths.push_back(std::strlen(a));
    room += lengths.back() + 1;  // the conversion may ask for the NUL's unit too
  }
  WideText text;
  if (!text.reserve(std::max(room, length))) return 0;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::size_t start = text.size();
    const std::size_t written =
        platform::convert_thread_ansi_to_utf16(arguments[i], text.extend(lengths[i] + 1), lengths[i] + 1);
    text.truncate(start + written);
  }
  if (length > text.size()) {
    const std::size_t rest = length - text.size();
    std::fill_n(text.extend(rest), rest, u'"');
  }
  return text.size();
}

// How much of the library's answer a caller looks at: its whole length, or
// only whether there is one. Timed runs look at no more, since strlen over a
// long answer costs about as much as finding it.
enum class AnswerCheck { length, presence };

// The library's answer for an opened result file: its length (1 for any answer
// when only its presence is checked), 0 for none. Closes the file.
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
