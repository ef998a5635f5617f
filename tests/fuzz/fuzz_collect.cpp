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

class ChunkedSource {
 public:
  explicit ChunkedSource(const tekvo::fuzz::CollectInput& input) : input_(input) {}

  tekvo::platform::ReadStatus read(char* buffer, std::size_t capacity, std::size_t& count) {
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

// Applies the rules one step at a time over the whole file: the data ends at
// the first 0x1A; CR LF becomes LF; lines end at LF; a last line without LF
// counts unless the stream failed while it was being read; the answer is the
// last non-empty line before the first empty one.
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
  // The size a source reports is only a hint, so it is given unknown, right,
  // or wrong (a file may change between the query and the reads).
  const std::uint64_t sizes[] = {0, input.file.size(), input.file.size() / 2 + 1};
  ChunkedSource source(input);
  const tekvo::ByteSource view(source, sizes[(input.file.size() + input.chunk_sizes.size()) % 3]);
  const std::string answer = model_answer(input);
  char* block = tekvo::read_answer_block(view);
  // The block holds the answer up to its first NUL and a NUL; it is no
  // longer, which AddressSanitizer holds it to.
  std::string expected = answer.substr(0, answer.find('\0'));
  expected.push_back('\0');
  const bool same = answer.empty() ? block == nullptr
                                   : block != nullptr && std::memcmp(block, expected.data(), expected.size()) == 0;
  std::free(block);
  if (!same) {
    std::fprintf(stderr, "fuzz_collect: the answer block differs from the model\n");
    std::abort();
  }
  return 0;
}
