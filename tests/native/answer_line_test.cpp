// The answer reader over sources that split the same bytes into reads of any
// size: a CR LF, a long line or a 0x1A may straddle reads.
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
  SplitSource(std::string bytes, std::size_t read_size) : bytes_(std::move(bytes)), read_size_(read_size) {}
  platform::ReadStatus read(char* buffer, std::size_t capacity, std::size_t& count) override {
    if (position_ == bytes_.size()) return platform::ReadStatus::end_of_file;
    count = std::min({capacity, read_size_, bytes_.size() - position_});
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return platform::ReadStatus::data;
  }

 private:
  std::string bytes_;
  std::size_t read_size_;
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
      SplitSource source(*c.file, read_size);
      EXPECT_EQ(block_bytes(read_answer_block(source), expected.size()), expected)
          << c.name << ", reads of " << read_size;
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
