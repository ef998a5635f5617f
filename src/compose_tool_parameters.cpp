#include "compose_tool_parameters.h"

#include <cstdint>

#include "command_line.h"
#include "query_operations.h"

namespace tekvo {
namespace {

// No ANSI code page gives fewer than one UTF-16 unit for four bytes: the
// double-byte ones give one for at most two, UTF-8 one for at most three, and
// GB18030 one for at most four.
constexpr std::size_t kMostBytesPerUnit = 4;

template <typename Unit>
bool readable(const Unit* argument) {
  return reinterpret_cast<std::uintptr_t>(argument) >= platform::kLowestReadableArgument;
}

// Returns the length of `text` when it is at most `most` units; otherwise it
// returns a number above `most`, found without reading the rest of the text.
template <typename Unit>
std::size_t length_up_to(const Unit* text, std::size_t most) {
  std::size_t length = 0;
  while (length <= most && text[length] != 0) ++length;
  return length;
}

// Counts into `units` the UTF-16 units of each wide argument. Returns false
// when they cannot fit `most` even without quoting.
bool count_wide(const platform::ToolArguments& arguments, std::size_t most, std::size_t* units) {
  // `least` is the parameters' length before any quoting, the least they can
  // take.
  std::size_t least = arguments.operation_word.size();
  if (least > most) return false;
  for (std::size_t i = 0; i < arguments.count; ++i) {
    if (readable(arguments.wide[i])) units[i] = length_up_to(arguments.wide[i], most);
    // Each argument takes a blank before it.
    if (units[i] >= most - least) return false;
    least += 1 + units[i];
  }
  return true;
}

// Counts into `bytes` the length of each narrow argument and into `units` the
// most UTF-16 units it converts to. Returns false when they cannot fit `most`
// even without quoting.
bool count_narrow(const platform::ToolArguments& arguments, std::size_t most, const CodePage& code_page,
                  std::size_t* bytes, std::size_t* units) {
  const std::string_view operation_word = arguments.operation_word;
  const std::size_t most_bytes = most > SIZE_MAX / kMostBytesPerUnit - 1 ? SIZE_MAX - 1 : most * kMostBytesPerUnit;
  // No code page gives more than one unit per byte, so the bytes themselves
  // bound the units, and the units are counted only when the bytes do not
  // fit.
  bool bytes_fit = operation_word.size() <= most;
  std::size_t all_bytes = operation_word.size();
  for (std::size_t i = 0; i < arguments.count; ++i) {
    if (readable(arguments.narrow[i])) {
      bytes[i] = length_up_to(arguments.narrow[i], most_bytes);
      if (bytes[i] > most_bytes) return false;
    }
    units[i] = bytes[i];
    // Each argument takes a blank before it.
    bytes_fit = bytes_fit && bytes[i] < most - all_bytes;
    if (bytes_fit) all_bytes += 1 + bytes[i];
  }
  if (bytes_fit) return true;
  // `least` is the parameters' length before any quoting, the least they can
  // take.
  std::size_t least = operation_word.size();
  if (least > most) return false;
  for (std::size_t i = 0; i < arguments.count; ++i) {
    if (bytes[i] > 0) units[i] = code_page.utf16_length(arguments.narrow[i], bytes[i]);
    if (units[i] >= most - least) return false;
    least += 1 + units[i];
  }
  return true;
}

}  // namespace

Composition compose_tool_parameters(const platform::ToolArguments& arguments, std::size_t most,
                                    const CodePage& code_page, WideText& parameters) noexcept {
  if (arguments.count > kMaxArgumentCount) return Composition::too_long;
  // `bytes` holds each narrow argument's length in bytes and `units` the most
  // UTF-16 units each argument takes.
  std::size_t bytes[kMaxArgumentCount] = {};
  std::size_t units[kMaxArgumentCount] = {};
  const bool wide = arguments.wide != nullptr;
  if (wide ? !count_wide(arguments, most, units) : !count_narrow(arguments, most, code_page, bytes, units)) {
    return Composition::too_long;
  }
  std::size_t longest = 0;
  for (std::size_t i = 0; i < arguments.count; ++i) {
    if (units[i] > longest) longest = units[i];
  }

  // The room for every argument in its longest written form is taken at
  // once, and so is the room for the longest narrow one's conversion, from
  // which each narrow argument is written; none of the writes below can then
  // run out of memory.
  std::size_t room = arguments.operation_word.size();
  for (std::size_t i = 0; i < arguments.count; ++i) room += 1 + most_written_length(units[i]);
  WideText converted;
  if (!parameters.allocate(room) || (!wide && !converted.allocate(longest))) return Composition::out_of_memory;
  char16_t* const start = parameters.data();
  char16_t* out = start;
  for (const char c : arguments.operation_word) *out++ = static_cast<unsigned char>(c);
  for (std::size_t i = 0; i < arguments.count; ++i) {
    *out++ = u' ';
    if (wide) {
      out += write_argument({units[i] > 0 ? arguments.wide[i] : u"", units[i]}, out);
      continue;
    }
    const std::size_t written =
        units[i] > 0 ? code_page.convert(arguments.narrow[i], bytes[i], converted.data(), units[i] + 1) : 0;
    out += write_argument({converted.data(), written}, out);
  }
  parameters.set_size(static_cast<std::size_t>(out - start));
  return parameters.size() <= most ? Composition::composed : Composition::too_long;
}

}  // namespace tekvo
