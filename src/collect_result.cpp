#include "collect_result.h"

#include <atomic>
#include <cstring>
#include <string>

#include "answer_line.h"
#include "platform/platform.h"

namespace tekvo {
namespace {

// Once standard output has failed it is not tried again for the rest of the
// process, so a host whose output has gone away sees no later partial writes.
std::atomic<bool> notice_output_failed{false};

class ResultFileSource final : public ByteSource {
 public:
  explicit ResultFileSource(const platform::ResultFile& file) : file_(file) {}
  platform::ReadStatus read(char* buffer, std::size_t capacity, std::size_t& count) override {
    return platform::read_result_file(file_, buffer, capacity, count);
  }

 private:
  const platform::ResultFile& file_;
};

}  // namespace

void write_notice(std::string_view notice) noexcept {
  if (notice_output_failed.load()) return;
  // One write for the notice and its line break: the notice is flushed as a
  // whole, with nothing buffered in the library.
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
  char* block = platform::allocate_answer_block(n + 1);
  if (block == nullptr) {
    block = platform::allocate_answer_block(1);
    if (block == nullptr) platform::fail_fast("tekvo_DLL: no memory left for an answer block");
    block[0] = '\0';
    return block;
  }
  const void* first_nul = std::memchr(text.data(), '\0', n);
  const std::size_t copied =
      first_nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(first_nul) - text.data()) : n;
  std::memcpy(block, text.data(), copied);
  std::memset(block + copied, 0, n + 1 - copied);
  return block;
}

char* collect_result() noexcept {
  std::string answer;
  std::string_view text;
  platform::ResultFile file = platform::open_result_file();
  if (file.opened) {
    ResultFileSource source(file);
    answer = read_answer_line(source);
    platform::close_result_file(file);
    text = answer;
  } else {
    write_notice(kNoticeCannotOpen);
    text = kStatusCannotOpen;
  }
  platform::delete_result_file();
  if (text.empty()) {
    text = kStatusNoAnswer;
    write_notice(kNoticeNoAnswer);
  }
  return make_answer_block(text);
}

}  // namespace tekvo
