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

}  // namespace tekvo
