#include "answer_line.h"

#include <cstdint>
#include <cstring>

#include "line_end_scan.h"

namespace tekvo {
namespace {

using line_end_scan::first_nul;
using line_end_scan::kEndOfData;
using line_end_scan::visit_line_ends;

// Past this, the size of the data says nothing useful about the room a line
// may need (and would not fit a 32-bit address space).
constexpr std::uint64_t kMaximumRoom = std::uint64_t{1} << 30;

// LineEnds is what the scan of one read carries from one line end to the
// next: where the line being read starts, how many lines the read has
// finished, and where the last of them starts. Every line of the file passes
// through here, so a line end must cost only a few instructions: the scan
// works on a copy of these few numbers, which the compiler keeps in
// registers, and what only the answer needs (its size and its line number) is
// worked out once for the whole read.
struct LineEnds {
  const char* block;
  std::size_t line;
  // `line_dropped` is true while the line being read is the one that earlier
  // reads left unfinished and its bytes from a NUL on were dropped: it holds
  // a NUL, so it is not empty whatever the block still shows of it.
  bool line_dropped;
  std::size_t finished = 0;
  std::size_t last_start = 0;

  // The visit returns false at a 0x1A, which ends the data, and at an empty
  // line (an LF with nothing or only a CR before it in its line), after which
  // nothing counts.
  bool operator()(const char* found) noexcept {
    const auto at = static_cast<std::size_t>(found - block);
    if (*found == kEndOfData) return false;
    if (!line_dropped && at - line <= 1 && (at == line || block[line] == '\r')) return false;
    line_dropped = false;
    last_start = line;
    line = at + 1;
    ++finished;
    return true;
  }
};

// GrowingAnswer is the block while the source is read into it: the answer
// stands at [0, answer_) and the line being read at [line_, filled_), with
// nothing in between once a read has been split into lines.
//
// The host sees an answer only up to its first NUL, so the block keeps no
// byte of a line from its first NUL on: they are counted (line_dropped_) and
// scanned for the line's end, never stored. A file of NULs, however large,
// then takes no more memory than one read.
class GrowingAnswer {
 public:
  GrowingAnswer() = default;
  GrowingAnswer(const GrowingAnswer&) = delete;
  GrowingAnswer& operator=(const GrowingAnswer&) = delete;
  ~GrowingAnswer() {
    if (block_ != nullptr) platform::release_memory(block_);
  }

  // reserve_read makes room for `request` more bytes after the line; `most` is
  // the room that the rest of the data can ever need, 0 when it is unknown. It
  // returns false when memory has run out.
  bool reserve_read(std::size_t request, std::size_t most) noexcept {
    if (capacity_ - filled_ >= request) return true;
    const std::size_t needed = filled_ + request;
    // A line that has outgrown the largest read is likely long: it gets all
    // the room it can need at once, since a heap that cannot grow a block in
    // place copies it on every growth. That room is only touched as far as
    // the line goes.
    if (most > needed && filled_ - line_ >= kReadSize && resize(most)) return true;
    // Otherwise growing by half keeps the copies of a long line few.
    std::size_t grown = capacity_ + capacity_ / 2 < needed ? needed : capacity_ + capacity_ / 2;
    if (most >= needed && grown > most) grown = most;
    return resize(grown);
  }

  char* read_position() noexcept { return block_ + filled_; }
  std::size_t filled() const noexcept { return filled_; }

  // split_into_lines splits `count` newly read bytes, which stand at `offset`
  // in the source, into lines. It returns false once the data has ended for
  // the answer rule: at an empty line, after which nothing counts, or at a
  // 0x1A, before which an unfinished line counts like any other.
  bool split_into_lines(std::size_t count, std::uint64_t offset) noexcept {
    const std::size_t read_start = filled_;
    const char* const end = block_ + filled_ + count;
    // The bytes from the unfinished line on follow each other in the source,
    // apart from the dropped ones, which stand before the new bytes.
    const auto offset_of = [&](std::size_t at) { return offset + at - filled_; };
    const auto scan = visit_line_ends(block_ + filled_, end, LineEnds{block_, line_, line_dropped_ > 0});
    const LineEnds& lines = scan.visit;
    // Only the last line of this read can be the answer: the last finished
    // one, which ends at the LF before the line being read (a CR before that
    // LF is not part of it), or an unfinished one that a 0x1A ends.
    bool answer_found = false;
    LineSpan answer;
    if (lines.finished > 0) {
      answer_found = true;
      // The first line this read finishes is the one earlier reads left.
      const std::uint64_t dropped = lines.finished == 1 ? line_dropped_ : 0;
      answer = span_of(lines.last_start, lines.line - 1, read_start, dropped, true);
      answer.line = line_number_ + lines.finished - 1;
    }
    if (lines.finished > 0) line_dropped_ = 0;
    line_number_ += lines.finished;
    line_ = lines.line;
    const bool ended = scan.stopped != end;
    if (ended) {
      const auto at = static_cast<std::size_t>(scan.stopped - block_);
      if (*scan.stopped == kEndOfData) {
        if (at > line_ || line_dropped_ > 0) {
          answer_found = true;
          answer = span_of(line_, at, read_start, line_dropped_, false);
          answer.line = line_number_;
        }
        end_at(ReadingEnd::end_of_data, offset_of(at));
      } else {
        end_at(ReadingEnd::empty_line, offset_of(line_));
      }
    }
    if (answer_found) replace_answer(answer);
    if (ended) return false;
    // The unfinished line keeps its bytes up to its first NUL; the rest of it
    // is only counted.
    const auto read_end = static_cast<std::size_t>(end - block_);
    const std::size_t scan_from = line_ > read_start ? line_ : read_start;
    const std::size_t kept_end =
        line_dropped_ > 0 ? read_start : static_cast<std::size_t>(first_nul(block_ + scan_from, end) - block_);
    if (kept_end < read_end) {
      line_dropped_ += read_end - kept_end;
      dropped_ends_in_cr_ = end[-1] == '\r';
    }
    // The unfinished line moves up behind the answer; it was read after it,
    // so it only ever moves towards the front.
    const std::size_t unfinished = kept_end - line_;
    if (line_ != answer_) std::memmove(block_ + answer_, block_ + line_, unfinished);
    line_ = answer_;
    filled_ = answer_ + unfinished;
    return true;
  }

  // The source has ended at `offset`: a line without a line feed counts like
  // any other.
  void end_of_file(std::uint64_t offset) noexcept {
    if (filled_ > line_ || line_dropped_ > 0) {
      LineSpan last = span_of(line_, filled_, filled_, line_dropped_, false);
      last.line = line_number_;
      replace_answer(last);
    } else {
      --line_number_;
    }
    end_at(ReadingEnd::end_of_file, offset);
  }

  // The reading stops at `offset`, before the end of the file, for the reason
  // `end`; the unfinished line is dropped, as it never ended.
  void stop_before_end_of_file(ReadingEnd end, std::uint64_t offset) noexcept { end_at(end, offset); }

  void report(AnswerReport& report) const noexcept {
    report.end = end_;
    report.answer_line = has_answer_ ? answer_line_ : 0;
    report.answer_size = has_answer_ ? answer_size_ : 0;
    report.end_line = line_number_;
    report.end_offset = end_offset_;
  }

  // release hands the block over, cut to the answer's text and its NUL, and
  // returns null when there is no answer.
  char* release() noexcept {
    if (!has_answer_) return nullptr;
    // Shrinking a block does not fail in practice; if it did, the longer
    // block still holds the finished answer.
    auto* block = static_cast<char*>(platform::resize_memory(block_, answer_ + 1));
    if (block == nullptr) block = block_;
    block_ = nullptr;
    // The answer holds no NUL: the block keeps none.
    block[answer_] = '\0';
    return block;
  }

 private:
  bool resize(std::size_t capacity) noexcept {
    void* block = block_ == nullptr ? platform::allocate_memory(capacity) : platform::resize_memory(block_, capacity);
    if (block == nullptr) return false;
    block_ = static_cast<char*>(block);
    capacity_ = capacity;
    return true;
  }

  // A LineSpan is a line that may become the answer: `kept` of its bytes stand
  // at `start` in the block, and `size` is its length in the file, its
  // dropped bytes included and its line break left out.
  struct LineSpan {
    std::size_t start = 0;
    std::size_t kept = 0;
    std::uint64_t size = 0;
    std::uint64_t line = 0;
  };

  // Returns the line that starts at `start` and ends before `stop` (an LF when
  // `line_feed`, else a 0x1A or the end of what was read), where the bytes
  // from `read_start` on came with this read and `dropped` bytes of the line
  // stand, unkept, before them. A line with dropped bytes keeps only what was
  // kept before this read, and a CR right before an LF is not part of the
  // line, wherever it stands.
  LineSpan span_of(std::size_t start, std::size_t stop, std::size_t read_start, std::uint64_t dropped,
                   bool line_feed) const noexcept {
    LineSpan line;
    line.start = start;
    line.size = (stop - start) + dropped;
    if (line_feed) {
      const bool cr = dropped > 0 && stop == read_start ? dropped_ends_in_cr_ : stop > start && block_[stop - 1] == '\r';
      if (cr) --line.size;
    }
    if (dropped > 0) {
      line.kept = read_start - start;
    } else {
      // What earlier reads left of the line holds no NUL, as the block keeps
      // none: only the bytes of this read are scanned.
      const std::size_t text_end = start + static_cast<std::size_t>(line.size);
      std::size_t scan_from = start > read_start ? start : read_start;
      if (scan_from > text_end) scan_from = text_end;
      line.kept = static_cast<std::size_t>(first_nul(block_ + scan_from, block_ + text_end) - block_) - start;
    }
    return line;
  }

  void replace_answer(const LineSpan& line) noexcept {
    if (line.start != 0) std::memmove(block_, block_ + line.start, line.kept);
    answer_ = line.kept;
    answer_size_ = line.size;
    answer_line_ = line.line;
    has_answer_ = true;
  }

  void end_at(ReadingEnd end, std::uint64_t offset) noexcept {
    end_ = end;
    end_offset_ = offset;
  }

  char* block_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t answer_ = 0;
  std::size_t line_ = 0;
  std::size_t filled_ = 0;
  // The report needs the number of the line being read, and the answer's.
  std::uint64_t line_number_ = 1;
  std::uint64_t answer_line_ = 0;
  // The answer's length in the file, its NULs and what follows them included,
  // for the report; and whether there is an answer at all, as a line of NULs
  // is one although none of its bytes is kept.
  std::uint64_t answer_size_ = 0;
  bool has_answer_ = false;
  // The bytes of the unfinished line from its first NUL on, which the block
  // does not hold, and whether the last of them is a CR.
  std::uint64_t line_dropped_ = 0;
  bool dropped_ends_in_cr_ = false;
  ReadingEnd end_ = ReadingEnd::end_of_file;
  std::uint64_t end_offset_ = 0;
};

}  // namespace

char* read_answer_block(const ByteSource& source, AnswerReport* report, std::uint64_t deadline) noexcept {
  GrowingAnswer answer;
  const std::uint64_t total = source.total_size();
  std::uint64_t consumed = 0;
  for (;;) {
    // The first read always happens, so that a tool that ended just in time
    // has its answer; a file that takes longer to read than the time left
    // does not hold the call past its deadline.
    if (consumed > 0 && deadline != platform::kNoDeadline && platform::clock_milliseconds() >= deadline) {
      answer.stop_before_end_of_file(ReadingEnd::deadline, consumed);
      if (report != nullptr) answer.report(*report);
      return nullptr;
    }
    // Reads start small, for the usual answer of a few hundred bytes, and
    // double up to the largest; each ends where the data read so far doubles.
    std::size_t request = consumed < kFirstReadSize ? kFirstReadSize
                          : consumed < kReadSize    ? static_cast<std::size_t>(consumed)
                                                    : kReadSize;
    std::size_t most = 0;
    if (total != 0 && total >= consumed && total - consumed < kMaximumRoom) {
      // A read asks for one byte more than is left, so that it sees the end,
      // and the block keeps room for the NUL.
      const auto left = static_cast<std::size_t>(total - consumed);
      if (request > left + 1) request = left + 1;
      most = answer.filled() + left + 1;
    }
    if (!answer.reserve_read(request, most)) {
      answer.stop_before_end_of_file(ReadingEnd::no_memory, consumed);
      break;
    }
    std::size_t count = 0;
    const platform::ReadStatus status = source.read(answer.read_position(), request, count);
    if (status == platform::ReadStatus::failed) {
      answer.stop_before_end_of_file(ReadingEnd::read_failure, consumed);
      break;
    }
    if (status == platform::ReadStatus::end_of_file) {
      answer.end_of_file(consumed);
      break;
    }
    if (!answer.split_into_lines(count, consumed)) break;
    consumed += count;
  }
  if (report != nullptr) answer.report(*report);
  return answer.release();
}

void finish_answer_text(char* block, std::size_t size) noexcept {
  const auto text = static_cast<std::size_t>(first_nul(block, block + size) - block);
  std::memset(block + text, 0, size + 1 - text);
}

}  // namespace tekvo
