// This part reads the result file as the Windows runtime's text mode would,
// and applies the rule that picks the answer line. It is kept apart from the
// file itself so that any byte sequence, split into blocks anywhere, can be
// fed through it.
#ifndef TEKVO_ANSWER_LINE_H
#define TEKVO_ANSWER_LINE_H

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace tekvo {

// A ByteSource is where the raw bytes come from. It views any reader with
//   platform::ReadStatus read(char* buffer, std::size_t capacity, std::size_t& count);
// through a plain function pointer, so that reading makes no virtual call and
// needs no runtime support for one. `total_size` is how many bytes the source
// holds in all, 0 when it does not know; it lets a long line get all its room
// at once.
class ByteSource {
 public:
  template <typename Reader>
  ByteSource(Reader& reader, std::uint64_t total_size) noexcept
      : reader_(&reader),
        read_([](void* r, char* buffer, std::size_t capacity, std::size_t& count) {
          return static_cast<Reader*>(r)->read(buffer, capacity, count);
        }),
        total_size_(total_size) {}

  platform::ReadStatus read(char* buffer, std::size_t capacity, std::size_t& count) const {
    return read_(reader_, buffer, capacity, count);
  }
  std::uint64_t total_size() const noexcept { return total_size_; }

 private:
  void* reader_;
  platform::ReadStatus (*read_)(void*, char*, std::size_t, std::size_t&);
  std::uint64_t total_size_;
};

// ReadingEnd tells where and why the reading ended, for a tool that explains
// an answer.
enum class ReadingEnd {
  empty_line,   // at the first empty line: nothing after it counts
  end_of_data,  // at a byte 0x1A
  end_of_file,
  read_failure,
  no_memory,
  deadline,  // the call's deadline came before the end
};
// An AnswerReport tells what the reading found and where it ended.
struct AnswerReport {
  ReadingEnd end = ReadingEnd::end_of_file;
  // answer_line is the answer's line number, with lines counted from 1 and
  // split at LF; it is 0 when there is no answer line.
  std::uint64_t answer_line = 0;
  // answer_size counts the answer line's bytes, its NULs and what follows
  // them included. The returned block holds the line only up to its first
  // NUL, so only this size tells how long the line was.
  std::uint64_t answer_size = 0;
  // end_line is the line the reading ended in: the empty line, the one
  // holding the 0x1A, or the last one read.
  std::uint64_t end_line = 0;
  // end_offset is the offset in the source of the empty line's first byte or
  // of the 0x1A; at the end of the file it is the file's size.
  std::uint64_t end_offset = 0;
};

// The first read of the source asks for kFirstReadSize bytes, which is enough
// for the usual answer; no read asks for more than kReadSize.
inline constexpr std::size_t kFirstReadSize = std::size_t{4} * 1024;
inline constexpr std::size_t kReadSize = std::size_t{256} * 1024;

// Reads the answer line into the block that is handed to the host. The answer
// line is the last non-empty line before the first empty line, or before the
// end of the data. Lines are split by the text-mode rules: CR LF reads as LF,
// a lone CR is an ordinary byte (also as the last one), 0x1A ends the data,
// and every other byte passes unchanged.
//
// The source is read straight into the block, behind the answer so far, so
// the memory touched stays within the answer, the line being read and one
// read's worth, and the answer is never copied out of it. (A long line may be
// given room up to the rest of the source's size, which is touched only as
// far as the line goes.) The host sees a line only up to its first NUL, so
// the bytes of a line from there on are scanned for its end but not kept.
// A read failure, or no memory to grow the block, ends the reading with the
// answer as it stood.
//
// With a `deadline` (on platform::clock_milliseconds), a source that is still
// being read when it comes is read no further: the reading ends with
// ReadingEnd::deadline and returns null, whatever it had found.
//
// Returns a block from platform::allocate_memory that holds the answer line
// up to its first NUL and a NUL, or null when there is no answer line. Fills
// `report`, when given, with where and why the reading ended.
char* read_answer_block(const ByteSource& source, AnswerReport* report = nullptr,
                        std::uint64_t deadline = platform::kNoDeadline) noexcept;

// Ends the `size` bytes of text at `block` at their first NUL: zeroes every
// byte from there up to and including block[size].
void finish_answer_text(char* block, std::size_t size) noexcept;

}  // namespace tekvo

#endif
