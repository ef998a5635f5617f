// Feeds arbitrary result-file bytes, handed out in fuzzer-chosen chunk sizes,
// through the text-mode reading rules and the answer-line loop, and compares
// the answer with a plain model of those rules.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "answer_line.h"
#include "fuzz_inputs.h"

namespace {

class ChunkedSource final : public tekvo::ByteSource {
 public:
  explicit ChunkedSource(const tekvo::fuzz::CollectInput& input) : input_(input) {}

  tekvo::platform::ReadStatus read(char* buffer, std::size_t capacity, std::size_t& count) override {
    if (offset_ == input_.file.size()) {
      return input_.fails_at_end ? tekvo::platform::ReadStatus::failed : tekvo::platform::ReadStatus::end_of_file;
    }
    std::size_t chunk = input_.file.size() - offset_;
    if (!input_.chunk_sizes.empty()) chunk = std::min(chunk, input_.chunk_sizes[reads_++ % input_.chunk_sizes.size()]);
    chunk = std::min(chunk, capacity);
    std::memcpy(buffer, input_.file.data() + offset_, chunk);
    offset_ += chunk;
    count = chunk;
    return tekvo::platform::ReadStatus::data;
  }

 private:
  const tekvo::fuzz::CollectInput& input_;
  std::size_t offset_ = 0;
  std::size_t reads_ = 0;
};

// The rules, one step at a time over the whole file: the data ends at the
// first 0x1A; CR LF becomes LF; lines end at LF; a last line without LF counts
// unless the stream failed while it was being read; the answer is the last
// non-empty line before the first empty one.
std::string model_answer(const tekvo::fuzz::CollectInput& input) {
  std::string_view data = input.file;
  const std::size_t end_of_data = data.find('\x1A');
  const bool failed = input.fails_at_end && end_of_data == std::string_view::npos;
  data = data.substr(0, end_of_data);

  std::string text;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') continue;
    text += data[i];
  }

  std::string answer;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string::npos && failed) break;
    const std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    if (line.empty()) break;
    answer = line;
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tekvo::fuzz::CollectInput input =
      tekvo::fuzz::decode_collect_input(std::string_view(reinterpret_cast<const char*>(data), size));
  ChunkedSource source(input);
  if (tekvo::read_answer_line(source) != model_answer(input)) {
    std::fprintf(stderr, "fuzz_collect: the answer line differs from the model\n");
    std::abort();
  }
  return 0;
}
