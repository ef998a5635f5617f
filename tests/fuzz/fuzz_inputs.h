// This header says how a fuzzer's bytes are read as a call, and how the seed
// corpus writes the table cases in the same form, so that both sides use one
// description.
#ifndef TEKVO_TESTS_FUZZ_INPUTS_H
#define TEKVO_TESTS_FUZZ_INPUTS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "query_operations.h"

namespace tekvo::fuzz {

constexpr std::size_t kOperationCount = sizeof kQueryOperations / sizeof *kQueryOperations;

// In a composition input, byte 0 picks the argument count (0 to 4) and the
// operation word; the rest, split at NUL bytes, gives the arguments in order.
// An argument with no field left is a null pointer.
struct ComposeInput {
  const char* operation_word;
  std::vector<std::optional<std::string>> arguments;
};

inline ComposeInput decode_compose_input(std::string_view bytes) {
  ComposeInput input{kQueryOperations[0].name, {}};
  if (bytes.empty()) return input;
  const auto selector = static_cast<unsigned char>(bytes[0]);
  const std::size_t count = selector % (kMaxArgumentCount + 1);
  input.operation_word = kQueryOperations[(selector / (kMaxArgumentCount + 1)) % kOperationCount].name;
  std::vector<std::string> fields;
  for (std::string_view rest = bytes.substr(1); !rest.empty();) {
    const std::size_t end = rest.find('\0');
    fields.emplace_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  for (std::size_t i = 0; i < count; ++i) {
    input.arguments.push_back(i < fields.size() ? std::optional<std::string>(fields[i]) : std::nullopt);
  }
  return input;
}

// Returns the input that decodes to `operation_index` with these arguments
// (null ones are written as empty fields, since both compose alike).
inline std::string encode_compose_input(std::size_t operation_index, const std::vector<std::string>& arguments) {
  std::string bytes(1, static_cast<char>(operation_index * (kMaxArgumentCount + 1) + arguments.size()));
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) bytes += '\0';
    bytes += arguments[i];
  }
  return bytes;
}

// In a result-file input, byte 0 holds in its low four bits how many chunk
// sizes follow (each byte b gives b + 1 bytes; they repeat), and in its top bit
// whether the stream fails where the data runs out instead of ending. The rest
// is the file.
struct CollectInput {
  std::vector<std::size_t> chunk_sizes;  // empty: the whole file in one read
  bool fails_at_end = false;
  std::string_view file;
};

constexpr unsigned kFailsAtEnd = 0x80;
constexpr unsigned kChunkCountMask = 0x0F;

inline CollectInput decode_collect_input(std::string_view bytes) {
  CollectInput input;
  if (bytes.empty()) return input;
  const auto header = static_cast<unsigned char>(bytes[0]);
  input.fails_at_end = (header & kFailsAtEnd) != 0;
  const std::size_t chunks = std::min<std::size_t>(header & kChunkCountMask, bytes.size() - 1);
  for (std::size_t i = 0; i < chunks; ++i) {
    input.chunk_sizes.push_back(static_cast<unsigned char>(bytes[1 + i]) + std::size_t{1});
  }
  input.file = bytes.substr(1 + chunks);
  return input;
}

inline std::string encode_collect_input(std::string_view file, const std::vector<unsigned char>& chunk_bytes,
                                        bool fails_at_end) {
  std::string bytes(1, static_cast<char>(chunk_bytes.size() | (fails_at_end ? kFailsAtEnd : 0)));
  bytes.append(chunk_bytes.begin(), chunk_bytes.end());
  bytes += file;
  return bytes;
}

}  // namespace tekvo::fuzz

#endif
