#include "collect_result.h"

#include <atomic>
#include <cstring>

#include "answer_line.h"
#include "platform/platform.h"

namespace tekvo {
namespace {

// Once standard output has failed it is not tried again while the library
// stays loaded, so a host whose output has gone away sees no later partial
// writes. The flag belongs to the output that this load of the library kept;
// the next load keeps the output that stands then, which may be usable.
std::atomic<bool> notice_output_failed{false};

// A ResultFileReader is the reader that a ByteSource sees for an opened
// result file.
class ResultFileReader {
 public:
  explicit ResultFileReader(platform::Handle file) : file_(file) {}
  platform::ReadStatus read(char* buffer, std::size_t capacity, std::size_t& count) {
    const platform::ReadStatus status = platform::read_result_file(file_, buffer, capacity, count);
    if (status == platform::ReadStatus::failed) read_error_ = platform::last_system_error();
    return status;
  }
  // The system's error of the read that failed, 0 while none has.
  std::uint32_t read_error() const { return read_error_; }

 private:
  platform::Handle file_;
  std::uint32_t read_error_ = 0;
};

char* read_answer_block(ResultFileReader& reader, platform::Handle file, AnswerReport* report,
                        std::uint64_t deadline) {
  return read_answer_block(ByteSource(reader, platform::result_file_size(file)), report, deadline);
}

}  // namespace

void write_notice(std::string_view notice) noexcept {
  if (notice_output_failed.load()) return;
  // The notice and its line break go out in one write, so that the notice is
  // flushed as a whole and nothing is buffered in the library. Every notice
  // is far shorter than the line; a longer one would be dropped, not cut.
  char line[32];
  const std::size_t size = notice.size() + 2;
  if (size > sizeof line) return;
  std::memcpy(line, notice.data(), notice.size());
  line[notice.size()] = '\r';
  line[notice.size() + 1] = '\n';
  if (!platform::write_standard_output(line, size)) notice_output_failed.store(true);
}

char* make_answer_block(std::string_view text) noexcept {
  const std::size_t n = text.size();
  auto* block = static_cast<char*>(platform::allocate_memory(n + 1));
  if (block == nullptr) {
    block = static_cast<char*>(platform::allocate_memory(1));
    if (block == nullptr) platform::fail_fast("tekvo_DLL: no memory left for an answer block");
    block[0] = '\0';
    return block;
  }
  std::memcpy(block, text.data(), n);
  finish_answer_text(block, n);
  return block;
}

char* read_answer_block(platform::Handle file, AnswerReport* report, std::uint64_t deadline) noexcept {
  ResultFileReader reader(file);
  return read_answer_block(reader, file, report, deadline);
}

CollectedResult collect_result(const platform::CallDirectory* directory, std::uint64_t deadline) noexcept {
  if (directory == nullptr) {
    return {make_answer_block(kStatusCannotOpen), kNoticeCannotOpen, {Cause::directory_unreadable}};
  }
  std::uint32_t open_error = 0;
  const platform::Handle file = platform::open_result_file(*directory, open_error);
  if (file == platform::kNoHandle) {
    platform::delete_result_file(*directory);
    return {make_answer_block(kStatusCannotOpen), kNoticeCannotOpen, {cause_of_result_error(open_error), open_error}};
  }
  AnswerReport report;
  ResultFileReader reader(file);
  char* const answer = read_answer_block(reader, file, &report, deadline);
  // A file cut short by the deadline goes as a file after an ended tool does:
  // what it holds reaches neither this call nor the next.
  platform::delete_and_close_result_file(*directory, file);
  if (answer != nullptr) return {answer, {}, {Cause::answer}};
  if (report.end == ReadingEnd::deadline) {
    return {make_answer_block(kStatusTimedOut), kNoticeTimedOut, {Cause::read_wait_limit}};
  }
  CauseFinding finding{Cause::result_empty};
  if (report.end == ReadingEnd::read_failure) finding = {Cause::read_failed, reader.read_error()};
  if (report.end == ReadingEnd::no_memory) finding = {Cause::out_of_memory};
  return {make_answer_block(kStatusNoAnswer), kNoticeNoAnswer, finding};
}

}  // namespace tekvo
