#include "compose_tool_parameters.h"

#include <cstdint>

#include "command_line.h"
#include "platform/platform.h"
#include "query_operations.h"

namespace tekvo {
namespace {

// No ANSI code page gives fewer than one UTF-16 unit for four bytes: the
// double-byte ones give one for at most two, UTF-8 one for at most three, and
// GB18030 one for at most four.
constexpr std::size_t kMostBytesPerUnit = 4;

bool readable(const char* argument) {
  return reinterpret_cast<std::uintptr_t>(argument) >= kLowestReadableArgument;
}

// Returns the length of `text` when it is at most `most` bytes; otherwise it
// returns a number above `most`, found without reading the rest of the text.
std::size_t length_up_to(const char* text, std::size_t most) {
  std::size_t length = 0;
  while (length <= most && text[length] != '\0') ++length;
  return length;
}

}  // namespace

bool compose_tool_parameters(std::string_view operation_word, const char* const* arguments, std::size_t count,
                             std::size_t most, WideText& parameters) noexcept {
  if (count > kMaxArgumentCount) return false;
  const std::size_t most_bytes = most > SIZE_MAX / kMostBytesPerUnit - 1 ? SIZE_MAX - 1 : most * kMostBytesPerUnit;
  // `bytes` holds each argument's length in bytes and `units` the most UTF-16
  // units it converts to. No code page gives more than one unit per byte, so
  // the bytes themselves bound the units, and the units are counted only
  // when the bytes do not fit.
  std::size_t bytes[kMaxArgumentCount] = {};
  std::size_t units[kMaxArgumentCount] = {};
  bool bytes_fit = operation_word.size() <= most;
  std::size_t all_bytes = operation_word.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (readable(arguments[i])) {
      bytes[i] = length_up_to(arguments[i], most_bytes);
      if (bytes[i] > most_bytes) return false;
    }
    units[i] = bytes[i];
    // Each argument takes a blank before it.
    bytes_fit = bytes_fit && bytes[i] < most - all_bytes;
    if (bytes_fit) all_bytes += 1 + bytes[i];
  }
  if (!bytes_fit) {
    // `least` is the parameters' length before any quoting, the least they
    // can take.
    std::size_t least = operation_word.size();
    if (least > most) return false;
    for (std::size_t i = 0; i < count; ++i) {
      if (bytes[i] > 0) units[i] = platform::thread_ansi_utf16_length(arguments[i], bytes[i]);
      if (units[i] >= most - least) return false;
      least += 1 + units[i];
    }
  }
  std::size_t longest = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (units[i] > longest) longest = units[i];
  }

  // The room for every argument in its longest written form is taken at
  // once, and so is the room for the longest one's conversion, from which
  // each argument is written; none of the writes below can then run out of
  // memory.
  std::size_t room = operation_word.size();
  for (std::size_t i = 0; i < count; ++i) room += 1 + most_written_length(units[i]);
  WideText converted;
  if (!parameters.allocate(room) || !converted.allocate(longest)) return false;
  char16_t* const start = parameters.data();
  char16_t* out = start;
  for (const char c : operation_word) *out++ = static_cast<unsigned char>(c);
  for (std::size_t i = 0; i < count; ++i) {
    *out++ = u' ';
    const std::size_t written =
        units[i] > 0 ? platform::convert_thread_ansi_to_utf16(arguments[i], bytes[i], converted.data(), units[i] + 1)
                     : 0;
    out += write_argument({converted.data(), written}, out);
  }
  parameters.set_size(static_cast<std::size_t>(out - start));
  return parameters.size() <= most;
}

}  // namespace tekvo
