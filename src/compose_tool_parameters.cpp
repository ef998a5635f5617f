#include "compose_tool_parameters.h"

#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "query_operations.h"
#include "quoting.h"

namespace tekvo {
namespace {

bool readable(const char* argument) {
  return reinterpret_cast<std::uintptr_t>(argument) >= kLowestReadableArgument;
}

// Quotes the argument that makes up the end of `command_line`, from `start`,
// where it stands, if it needs quotes. False when memory has run out.
bool quote_in_place(WideText& command_line, std::size_t start) {
  const std::size_t size = command_line.size() - start;
  const std::size_t length = quoting::quoted_length(std::u16string_view(command_line.c_str() + start, size));
  if (length == size) return true;
  if (command_line.extend(length - size) == nullptr) return false;
  quoting::write_quoted(command_line.data() + start, size, length);
  return true;
}

}  // namespace

bool compose_tool_parameters(std::string_view operation_word, const char* const* arguments, std::size_t count,
                             WideText& parameters) noexcept {
  if (count > kMaxArgumentCount) return false;
  // Room for every argument as if each of its units were escaped, taken at
  // once: growing a long text would copy it into fresh memory again. (A code
  // page gives no more UTF-16 units than bytes; if one did, the text would
  // simply grow.)
  std::size_t lengths[kMaxArgumentCount] = {};
  std::uint64_t capacity = operation_word.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (readable(arguments[i])) lengths[i] = std::strlen(arguments[i]);
    capacity += 3 + 2 * std::uint64_t{lengths[i]};
  }
  // Room that cannot be had at once is not needed at once: the text then
  // grows as it goes, until memory runs out.
  if (capacity <= SIZE_MAX) static_cast<void>(parameters.reserve(static_cast<std::size_t>(capacity)));
  if (!operation_word.empty()) {
    char16_t* const word = parameters.extend(operation_word.size());
    if (word == nullptr) return false;
    for (std::size_t i = 0; i < operation_word.size(); ++i) word[i] = static_cast<unsigned char>(operation_word[i]);
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!parameters.append(u" ")) return false;
    const std::size_t start = parameters.size();
    if (readable(arguments[i]) && !platform::append_thread_ansi_as_utf16(parameters, arguments[i], lengths[i]))
      return false;
    if (!quote_in_place(parameters, start)) return false;
  }
  return true;
}

}  // namespace tekvo
