// Reading the result file as the Windows runtime's text mode would, and the
// rule that picks the answer line. Kept apart from the file itself so that any
// byte sequence, split into blocks anywhere, can be fed through it.
#ifndef TEKVO_ANSWER_LINE_H
#define TEKVO_ANSWER_LINE_H

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace tekvo {

// Where the raw bytes come from.
class ByteSource {
 public:
  virtual platform::ReadStatus read(char* buffer, std::size_t capacity, std::size_t& count) = 0;
  // How many bytes the source holds in all, 0 when it does not know. Lets a
  // long line get all its room at once.
  virtual std::uint64_t total_size() { return 0; }

 protected:
  ~ByteSource() = default;
};

// The bytes the first read of the source asks for, enough for the usual
// answer, and the most one read asks for.
inline constexpr std::size_t kFirstReadSize = std::size_t{4} * 1024;
inline constexpr std::size_t kReadSize = std::size_t{256} * 1024;

// The answer line, read into the block that is handed to the host: the last
// non-empty line before the first empty line, or before the end of the data.
// Lines split by the text-mode rules: CR LF reads as LF, a lone CR is an
// ordinary byte (also as the last one), 0x1A ends the data, and every other
// byte passes unchanged.
//
// The source is read straight into the block, behind the answer so far, so
// the memory touched stays within the answer, the line being read and one
// read's worth, and the answer is never copied out of it. (A long line may be
// given room up to the rest of the source's size, which is touched only as
// far as the line goes.) A read failure, or no memory to grow the block, ends
// the reading with the answer as it stood.
//
// Returns a block from platform::allocate_answer_block of the answer's size
// plus one, finished by finish_answer_text; null when there is no answer line.
// Never throws.
char* read_answer_block(ByteSource& source) noexcept;

// Ends the `size` bytes of text at `block` at their first NUL: zeroes every
// byte from there up to and including block[size].
void finish_answer_text(char* block, std::size_t size) noexcept;

}  // namespace tekvo

#endif
