#include "compose_tool_parameters.h"

#include "platform/platform.h"

namespace tekvo {
namespace {

bool needs_quotes(std::u16string_view argument) {
  return argument.empty() || argument.find_first_of(u" \t\n\v\"") != std::u16string_view::npos;
}

std::u16string argument_text(const char* argument) {
  if (reinterpret_cast<std::uintptr_t>(argument) < kLowestReadableArgument) return {};
  return platform::thread_ansi_to_utf16(argument);
}

}  // namespace

void append_quoted_argument(std::u16string& command_line, std::u16string_view argument) {
  if (!needs_quotes(argument)) {
    command_line += argument;
    return;
  }
  command_line += u'"';
  std::size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: there they are doubled, and the
    // quote itself is escaped by one more.
    const std::size_t written = c == u'"' ? backslashes * 2 + 1 : backslashes;
    command_line.append(written, u'\\');
    command_line += c;
    backslashes = 0;
  }
  // The closing quote must not be escaped by a trailing run.
  command_line.append(backslashes * 2, u'\\');
  command_line += u'"';
}

std::u16string compose_tool_parameters(std::string_view operation_word,
                                       const char* const* arguments, std::size_t count) {
  std::u16string parameters(operation_word.begin(), operation_word.end());
  for (std::size_t i = 0; i < count; ++i) {
    parameters += u' ';
    append_quoted_argument(parameters, argument_text(arguments[i]));
  }
  return parameters;
}

}  // namespace tekvo
