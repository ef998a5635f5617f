// These tests run the answer reader over sources that split the same bytes
// into reads of any size, and that do or do not tell their size, since a CR
// LF, a long line or a 0x1A may straddle reads. They are built natively and
// for Windows, where the scan is compiled for the DLL's own processor.
#include "answer_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "line_end_scan.h"
#include "result_file_cases.h"

namespace tekvo::test {
namespace {

class SplitSource {
 public:
  SplitSource(std::string bytes, std::size_t read_size, bool tells_size)
      : bytes_(std::move(bytes)), read_size_(read_size), tells_size_(tells_size) {}
  platform::ReadStatus read(char* buffer, std::size_t capacity, std::size_t& count) {
    if (position_ == bytes_.size()) return platform::ReadStatus::end_of_file;
    count = std::min({capacity, read_size_, bytes_.size() - position_});
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return platform::ReadStatus::data;
  }
  std::uint64_t total_size() const { return tells_size_ ? bytes_.size() : 0; }
  ByteSource view() { return ByteSource(*this, total_size()); }

 private:
  std::string bytes_;
  std::size_t read_size_;
  bool tells_size_;
  std::size_t position_ = 0;
};

// Returns what read_answer_block gave for a case: the block's bytes, or
// "(none)", and releases the block.
std::string block_bytes(char* block, std::size_t size) {
  if (block == nullptr) return "(none)";
  std::string bytes(block, size);
  platform::release_memory(block);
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
        EXPECT_EQ(block_bytes(read_answer_block(source.view()), expected.size()), expected)
            << c.name << ", reads of " << read_size << (tells_size ? ", size told" : "");
      }
    }
  }
}

bool operator==(const AnswerReport& a, const AnswerReport& b) {
  return a.end == b.end && a.answer_line == b.answer_line && a.answer_size == b.answer_size &&
         a.end_line == b.end_line && a.end_offset == b.end_offset;
}

std::string described(const AnswerReport& r) {
  return "end " + std::to_string(static_cast<int>(r.end)) + ", answer line " + std::to_string(r.answer_line) +
         " of " + std::to_string(r.answer_size) + " bytes, ended in line " + std::to_string(r.end_line) +
         " at offset " + std::to_string(r.end_offset);
}

// The reading of each case must end where and why the table says, as a tool
// explaining an answer reports it, whatever the reads' sizes.
TEST(ReadAnswerBlock, EveryCaseReportsWhereAndWhyTheReadingEndedHoweverTheReadsAreSplit) {
  for (const ResultFileCase& c : result_file_cases()) {
    if (!c.file) continue;
    if (!c.reading) {
      ADD_FAILURE() << c.name << " has no expected report";
      continue;
    }
    for (const std::size_t read_size : {std::size_t{1}, std::size_t{2}, std::size_t{7}, kReadSize}) {
      for (const bool tells_size : {false, true}) {
        SplitSource source(*c.file, read_size, tells_size);
        AnswerReport report;
        char* const block = read_answer_block(source.view(), &report);
        if (block != nullptr) platform::release_memory(block);
        EXPECT_TRUE(report == *c.reading)
            << c.name << ", reads of " << read_size << (tells_size ? ", size told" : "") << ": " << described(report);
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
      EXPECT_EQ(block_bytes(read_answer_block(source.view()), second.size() + 1), second + '\0')
          << "reads of " << read_size << (tells_size ? ", size told" : "");
    }
  }
}

TEST(ReadAnswerBlock, ALineKeepsItsBytesUpToItsFirstNulWhereverTheReadsSplitIt) {
  // The first NUL may come in the read that ends the line, after reads that
  // brought the line's first bytes, or in any read before it.
  const std::string lines[] = {std::string("ABCDEFG\0H", 9), std::string("ABC\0\0", 5), std::string("\0ABC", 4),
                               "ABCDEFGH"};
  for (const std::string& line : lines) {
    const std::string expected = line.substr(0, line.find('\0')) + '\0';
    for (const char* end : {"\n", "\r\n", "\x1A", ""}) {
      for (std::size_t read_size = 1; read_size <= 12; ++read_size) {
        SplitSource source("first\n" + line + end, read_size, false);
        AnswerReport report;
        EXPECT_EQ(block_bytes(read_answer_block(source.view(), &report), expected.size()), expected)
            << line.size() << "-byte line, reads of " << read_size;
        EXPECT_EQ(report.answer_size, line.size()) << line.size() << "-byte line, reads of " << read_size;
      }
    }
  }
}

// Returns where a way of scanning finds LF and 0x1A in [from, to): every one,
// or, when it is stopped at the first, where it says it stopped.
template <bool kStopAtFirst, typename Scan>
std::vector<std::ptrdiff_t> line_ends_found(Scan scan, const char* from, const char* to) {
  std::vector<std::ptrdiff_t> found;
  const char* const stopped = scan(from, to, [&](const char* at) {
    found.push_back(at - from);
    return !kStopAtFirst;
  });
  if (kStopAtFirst) found.push_back(stopped - from);
  return found;
}

// Runs every way of scanning for kFirst or kSecond over every offset, size and
// alignment, among bytes one bit away from LF, from 0x1A or from zero, which a
// word or vector compare must not take for either. `check_first` is also given
// each case's first find, or the size when there is none.
template <char kFirst, char kSecond, typename CheckFirst>
void check_every_offset_and_alignment(CheckFirst check_first) {
  const auto by_words = [](const char* from, const char* to, auto&& visit) {
    return line_end_scan::visit_by_words<kFirst, kSecond>(from, to, visit).stopped;
  };
#if defined(TEKVO_SSE2)
  ASSERT_TRUE(sse2_present());
  const auto by_sse2 = [](const char* from, const char* to, auto&& visit) {
    return line_end_scan::visit_by_sse2<kFirst, kSecond>(from, to, visit).stopped;
  };
#else
  const auto by_sse2 = by_words;
#endif
  const std::string look_alikes = "\x0B\x08\x8A\x1B\x18\x9A\x0E\x1E\x01\xFF\x80\x7F\x4A\x2A\x3A\x0D";
  std::string buffer(16 + 80, '\0');
  for (std::size_t alignment = 0; alignment < 16; ++alignment) {
    for (std::size_t size = 0; size <= 72; ++size) {
      char* const from = buffer.data() + alignment;
      for (std::size_t i = 0; i < size; ++i) from[i] = look_alikes[(i + alignment) % look_alikes.size()];
      for (std::size_t at = 0; at <= size; ++at) {
        // The bytes hold one sought byte at `at` (none when it is `size`) and
        // one more 5 bytes on.
        std::vector<std::ptrdiff_t> expected;
        if (at < size) {
          from[at] = at % 2 == 0 ? kFirst : kSecond;
          expected.push_back(static_cast<std::ptrdiff_t>(at));
        }
        if (at + 5 < size) {
          from[at + 5] = kFirst;
          expected.push_back(static_cast<std::ptrdiff_t>(at + 5));
        }
        const std::vector<std::ptrdiff_t> first{at < size ? static_cast<std::ptrdiff_t>(at)
                                                          : static_cast<std::ptrdiff_t>(size)};
        std::vector<std::ptrdiff_t> first_visited = expected.empty() ? std::vector<std::ptrdiff_t>{} : first;
        first_visited.insert(first_visited.end(), first.begin(), first.end());
        const std::string where = " at " + std::to_string(at) + " of " + std::to_string(size) + ", alignment " +
                                  std::to_string(alignment);
        EXPECT_EQ(line_ends_found<false>(by_words, from, from + size), expected) << "words" << where;
        EXPECT_EQ(line_ends_found<false>(by_sse2, from, from + size), expected) << "sse2" << where;
        EXPECT_EQ(line_ends_found<true>(by_words, from, from + size), first_visited) << "words" << where;
        EXPECT_EQ(line_ends_found<true>(by_sse2, from, from + size), first_visited) << "sse2" << where;
        check_first(from, size, first.front(), where);
        for (std::size_t i = 0; i < size; ++i) from[i] = look_alikes[(i + alignment) % look_alikes.size()];
      }
    }
  }
}

TEST(LineEndScan, EachWayFindsEveryLineFeedAndEndOfDataAtEveryOffsetAndAlignment) {
  check_every_offset_and_alignment<'\n', '\x1A'>([](const char*, std::size_t, std::ptrdiff_t, const std::string&) {});
}

TEST(LineEndScan, EachWayFindsTheFirstNulAtEveryOffsetAndAlignment) {
  check_every_offset_and_alignment<'\0', '\0'>(
      [](const char* from, std::size_t size, std::ptrdiff_t first, const std::string& where) {
        EXPECT_EQ(line_end_scan::first_nul(from, from + size) - from, first) << "first_nul" << where;
      });
}

TEST(ReadAnswerBlock, LineEndsAreFoundAtEveryOffsetAmongBytesThatDifferFromThemByOneBit) {
  // Lines are scanned many bytes at a time: an LF or a 0x1A must be found at
  // any offset and alignment, and bytes one bit away from either (or from
  // zero) must not be taken for them.
  const std::string look_alikes = "\x0B\x08\x8A\x1B\x18\x9A\x0E\x1E\x01\xFF\x80\x7F\x4A\x2A\x3A";
  for (std::size_t first = 1; first <= 17; ++first) {
    for (std::size_t second = 1; second <= 70; ++second) {
      std::string line;
      for (std::size_t i = 0; i < second; ++i) line += look_alikes[i % look_alikes.size()];
      const std::string head = std::string(first, 'a') + "\n" + line;
      for (const char* end : {"\n\nlater\n", "\x1A" "later\n"}) {
        SplitSource source(head + end, kReadSize, false);
        EXPECT_EQ(block_bytes(read_answer_block(source.view()), line.size() + 1), line + '\0')
            << "first line of " << first << ", second of " << second << (end[0] == '\n' ? ", then LF" : ", then 0x1A");
      }
    }
  }
}

TEST(ReadAnswerBlock, AReadFailureKeepsTheAnswerAsItStoodAndDropsThePartialLine) {
  class FailingSource {
   public:
    platform::ReadStatus read(char* buffer, std::size_t, std::size_t& count) {
      if (reads_++ > 0) return platform::ReadStatus::failed;
      std::memcpy(buffer, "A\r\nB\r\npartial", 13);
      count = 13;
      return platform::ReadStatus::data;
    }

   private:
    int reads_ = 0;
  } source;
  AnswerReport report;
  EXPECT_EQ(block_bytes(read_answer_block(ByteSource(source, 0), &report), 2), std::string("B\0", 2));
  // The failure came in the third line, after the 13 bytes of the first read.
  EXPECT_TRUE(report == (AnswerReport{ReadingEnd::read_failure, 2, 1, 3, 13})) << described(report);
}

}  // namespace
}  // namespace tekvo::test
