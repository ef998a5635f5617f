#include "compose_tool_parameters.h"

#include <algorithm>
#include <vector>

#include "platform/platform.h"

namespace tekvo {
namespace {

// The length of `argument` as it is written on the command line.
std::size_t quoted_length(std::u16string_view argument) {
  bool quoted = argument.empty();
  std::size_t escapes = 0;
  std::size_t backslashes = 0;
  for (const char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      escapes += backslashes + 1;
      quoted = true;
    } else if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\v') {
      quoted = true;
    }
    backslashes = 0;
  }
  return quoted ? argument.size() + escapes + backslashes + 2 : argument.size();
}

// Appends `argument`, whose quoted_length is `length`, in place.
void append_quoted(std::u16string& command_line, std::u16string_view argument, std::size_t length) {
  if (length == argument.size()) {
    command_line += argument;
    return;
  }
  // Backslashes count only before a quote: there they are doubled, and the
  // quote itself is escaped by one more; the closing quote must not be
  // escaped by a trailing run either.
  const std::size_t start = command_line.size();
  command_line.resize(start + length);
  char16_t* out = command_line.data() + start;
  *out++ = u'"';
  std::size_t backslashes = 0;
  for (const char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
    } else {
      // The run is written once already; a quote needs it again, and one more.
      if (c == u'"') out = std::fill_n(out, backslashes + 1, u'\\');
      backslashes = 0;
    }
    *out++ = c;
  }
  out = std::fill_n(out, backslashes, u'\\');
  *out = u'"';
}

std::u16string argument_text(const char* argument) {
  if (reinterpret_cast<std::uintptr_t>(argument) < kLowestReadableArgument) return {};
  return platform::thread_ansi_to_utf16(argument);
}

}  // namespace

void append_quoted_argument(std::u16string& command_line, std::u16string_view argument) {
  append_quoted(command_line, argument, quoted_length(argument));
}

std::u16string compose_tool_parameters(std::string_view operation_word,
                                       const char* const* arguments, std::size_t count) {
  // All arguments are converted first, so that the text is allocated once at
  // its full length: growing a long text copies it into fresh memory again.
  std::vector<std::u16string> texts;
  std::vector<std::size_t> lengths;
  texts.reserve(count);
  lengths.reserve(count);
  std::size_t length = operation_word.size();
  for (std::size_t i = 0; i < count; ++i) {
    texts.push_back(argument_text(arguments[i]));
    lengths.push_back(quoted_length(texts.back()));
    length += 1 + lengths.back();
  }
  std::u16string parameters;
  parameters.reserve(length);
  parameters.assign(operation_word.begin(), operation_word.end());
  for (std::size_t i = 0; i < count; ++i) {
    parameters += u' ';
    append_quoted(parameters, texts[i], lengths[i]);
  }
  return parameters;
}

}  // namespace tekvo
