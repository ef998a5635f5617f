// Reading the result file as the Windows runtime's text mode would, and the
// rule that picks the answer line. Kept apart from the file itself so that any
// byte sequence, split into blocks anywhere, can be fed through it.
#ifndef TEKVO_ANSWER_LINE_H
#define TEKVO_ANSWER_LINE_H

#include <cstddef>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tekvo {

// Where the raw bytes come from.
class ByteSource {
 public:
  virtual platform::ReadStatus read(char* buffer, std::size_t capacity, std::size_t& count) = 0;

 protected:
  ~ByteSource() = default;
};

// Splits raw bytes into lines by the text-mode rules: CR LF reads as LF, a lone
// CR is an ordinary byte (also as the last one), 0x1A ends the data, and every
// other byte passes unchanged. Reads the source in large blocks, so memory is
// bounded by the longest line.
class TextModeLineReader {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

  // Throws std::bad_alloc when the block cannot be allocated.
  explicit TextModeLineReader(ByteSource& source);

  // Reads the next line, without its LF, into `line`. Returns false when the
  // data ended with nothing read or the stream failed (a failure, running out
  // of memory included, discards the partial line and ends every later read).
  bool read_line(std::string& line) noexcept;

 private:
  enum : int { kEnd = -1 };
  int next_byte();
  int peek_byte();
  bool refill();

  ByteSource& source_;
  std::vector<char> block_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

// The answer line: the last non-empty line before the first empty line, or
// before the end of the data. Empty when there is none. Never throws: running
// out of memory ends the reading with the answer as it stood.
std::string read_answer_line(ByteSource& source) noexcept;

}  // namespace tekvo

#endif
