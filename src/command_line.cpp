#include "command_line.h"

namespace tekvo {
namespace {

bool needs_quotes(std::u16string_view argument) {
  if (argument.empty()) return true;
  for (const char16_t unit : argument) {
    if (unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\v' || unit == u'"') return true;
  }
  return false;
}

bool is_blank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

}  // namespace

std::size_t write_argument(std::u16string_view argument, char16_t* out) noexcept {
  char16_t* written = out;
  if (!needs_quotes(argument)) {
    for (const char16_t unit : argument) *written++ = unit;
    return argument.size();
  }
  *written++ = u'"';
  // `backslashes` counts the backslashes just written; a double quote after
  // them makes them 2n + 1.
  std::size_t backslashes = 0;
  for (const char16_t unit : argument) {
    if (unit == u'\\') {
      ++backslashes;
    } else {
      if (unit == u'"') {
        for (std::size_t i = 0; i <= backslashes; ++i) *written++ = u'\\';
      }
      backslashes = 0;
    }
    *written++ = unit;
  }
  // The closing quote makes a run of backslashes before it 2n.
  for (std::size_t i = 0; i < backslashes; ++i) *written++ = u'\\';
  *written++ = u'"';
  return static_cast<std::size_t>(written - out);
}

std::size_t split_arguments(std::u16string_view line, char16_t* out) noexcept {
  std::size_t count = 0;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) return count;
    bool quoted = false;
    while (i < line.size() && (quoted || !is_blank(line[i]))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == u'\\') ++backslashes, ++i;
      if (i == line.size() || line[i] != u'"') {
        for (std::size_t k = 0; k < backslashes; ++k) *out++ = u'\\';
        if (i < line.size() && (quoted || !is_blank(line[i]))) *out++ = line[i++];
        continue;
      }
      for (std::size_t k = 0; k < backslashes / 2; ++k) *out++ = u'\\';
      ++i;
      if (backslashes % 2 == 1) {
        *out++ = u'"';
      } else if (quoted && i < line.size() && line[i] == u'"') {
        return kUnclearLine;
      } else {
        quoted = !quoted;
      }
    }
    if (quoted) return kUnclearLine;
    *out++ = u'\0';
    ++count;
  }
}

}  // namespace tekvo
