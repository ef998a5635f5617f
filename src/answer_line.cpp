#include "answer_line.h"

#include <new>
#include <utility>

namespace tekvo {
namespace {
constexpr unsigned char kEndOfData = 0x1A;
}

TextModeLineReader::TextModeLineReader(ByteSource& source)
    : source_(source), block_(kBlockSize) {}

bool TextModeLineReader::refill() {
  if (ended_ || failed_) return false;
  for (;;) {
    std::size_t count = 0;
    switch (source_.read(block_.data(), block_.size(), count)) {
      case platform::ReadStatus::data:
        if (count == 0) continue;
        position_ = 0;
        filled_ = count;
        return true;
      case platform::ReadStatus::end_of_file:
        ended_ = true;
        return false;
      case platform::ReadStatus::failed:
        failed_ = true;
        return false;
    }
  }
}

int TextModeLineReader::peek_byte() {
  if (position_ == filled_ && !refill()) return kEnd;
  const auto byte = static_cast<unsigned char>(block_[position_]);
  if (byte == kEndOfData) {
    ended_ = true;
    position_ = filled_ = 0;
    return kEnd;
  }
  return byte;
}

int TextModeLineReader::next_byte() {
  const int byte = peek_byte();
  if (byte != kEnd) ++position_;
  return byte;
}

bool TextModeLineReader::read_line(std::string& line) noexcept {
  line.clear();
  if (failed_) return false;
  try {
    bool read_any = false;
    for (;;) {
      const int byte = next_byte();
      if (failed_) break;
      if (byte == kEnd) return read_any;
      read_any = true;
      if (byte == '\n') return true;
      if (byte == '\r' && peek_byte() == '\n') {
        ++position_;
        return true;
      }
      if (failed_) break;
      line += static_cast<char>(byte);
    }
  } catch (const std::bad_alloc&) {
    failed_ = true;
  }
  line.clear();
  return false;
}

std::string read_answer_line(ByteSource& source) noexcept {
  std::string answer;
  try {
    TextModeLineReader reader(source);
    std::string line;
    while (reader.read_line(line) && !line.empty()) {
      // Each line replaces the answer; swapping needs no memory.
      answer.swap(line);
    }
  } catch (const std::bad_alloc&) {
    // No block to read with: nothing was read.
  }
  return answer;
}

}  // namespace tekvo
