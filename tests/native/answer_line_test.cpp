// The answer reader over sources that split the same bytes into reads of any
// size, and that do or do not tell their size: a CR LF, a long line or a 0x1A
// may straddle reads.
#include "answer_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "result_file_cases.h"

namespace tekvo::test {
namespace {

class SplitSource final : public ByteSource {
 public:
  SplitSource(std::string bytes, std::size_t read_size, bool tells_size)
      : bytes_(std::move(bytes)), read_size_(read_size), tells_size_(tells_size) {}
  platform::ReadStatus read(char* buffer, std::size_t capacity, std::size_t& count) override {
    if (position_ == bytes_.size()) return platform::ReadStatus::end_of_file;
    count = std::min({capacity, read_size_, bytes_.size() - position_});
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return platform::ReadStatus::data;
  }
  std::uint64_t total_size() override { return tells_size_ ? bytes_.size() : 0; }

 private:
  std::string bytes_;
  std::size_t read_size_;
  bool tells_size_;
  std::size_t position_ = 0;
};

// What read_answer_block gives for a case: the block's bytes, or nothing.
std::string block_bytes(char* block, std::size_t size) {
  if (block == nullptr) return "(none)";
  std::string bytes(block, size);
  std::free(block);
  return bytes;
}

TEST(ReadAnswerBlock, EveryCaseGivesTheSameBlockHoweverTheReadsAreSplit) {
  for (const ResultFileCase& c : result_file_cases()) {
    if (!c.file) continue;
    // A status text in the table means the file itself held no answer line.
    const bool no_answer = c.block == with_nul(kNoAnswer) && c.notice == kNoAnswerNotice;
    const std::string expected = no_answer ? "(none)" : c.block;
    for (const std::size_t read_size : {std::size_t{1}, std::size_t{2}, std::size_t{7}, kReadSize}) {
      for (const bool tells_size : {false, true}) {
        SplitSource source(*c.file, read_size, tells_size);
        EXPECT_EQ(block_bytes(read_answer_block(source), expected.size()), expected)
            << c.name << ", reads of " << read_size << (tells_size ? ", size told" : "");
      }
    }
  }
}

TEST(ReadAnswerBlock, LinesLongerThanTheLargestReadReplaceEachOther) {
  // Past the largest read, a line gets the room the rest of the data can
  // need at once; a later, shorter line must still replace it in that room.
  const std::string first(3 * kReadSize + 5, 'x');
  const std::string second(2 * kReadSize, 'y');
  const std::string bytes = first + "\r\n" + second + "\n\nz\n";
  for (const std::size_t read_size : {std::size_t{4093}, kReadSize}) {
    for (const bool tells_size : {false, true}) {
      SplitSource source(bytes, read_size, tells_size);
      EXPECT_EQ(block_bytes(read_answer_block(source), second.size() + 1), second + '\0')
          << "reads of " << read_size << (tells_size ? ", size told" : "");
    }
  }
}

TEST(ReadAnswerBlock, AReadFailureKeepsTheAnswerAsItStoodAndDropsThePartialLine) {
  class FailingSource final : public ByteSource {
   public:
    platform::ReadStatus read(char* buffer, std::size_t, std::size_t& count) override {
      if (reads_++ > 0) return platform::ReadStatus::failed;
      std::memcpy(buffer, "A\r\nB\r\npartial", 13);
      count = 13;
      return platform::ReadStatus::data;
    }

   private:
    int reads_ = 0;
  } source;
  EXPECT_EQ(block_bytes(read_answer_block(source), 2), std::string("B\0", 2));
}

}  // namespace
}  // namespace tekvo::test
