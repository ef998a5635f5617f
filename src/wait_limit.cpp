#include "wait_limit.h"

#include "platform/platform.h"

namespace tekvo {
namespace {

bool is_blank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

// Writes `milliseconds` in decimal digits and a NUL into `text` and returns
// where the digits start in it.
const char16_t* decimal_text(unsigned long milliseconds, char16_t (&text)[kWaitLimitTextRoom]) {
  char16_t* start = text + kWaitLimitTextRoom - 1;
  *start = u'\0';
  do {
    *--start = static_cast<char16_t>(u'0' + milliseconds % 10);
    milliseconds /= 10;
  } while (milliseconds != 0);
  return start;
}

// Returns the limit of the value read into `text`, `length` units long as the
// platform's reads count it: a value that did not fit is no limit.
unsigned long limit_read(const char16_t* text, std::size_t length) {
  unsigned long milliseconds = 0;
  return length < kWaitLimitTextRoom && parse_wait_limit({text, length}, milliseconds) ? milliseconds : 0;
}

}  // namespace

bool parse_wait_limit(std::u16string_view text, unsigned long& milliseconds) noexcept {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  if (text.empty()) return false;
  constexpr unsigned long kLargest = static_cast<unsigned long>(-1);
  unsigned long value = 0;
  for (const char16_t unit : text) {
    if (unit < u'0' || unit > u'9') return false;
    const auto digit = static_cast<unsigned long>(unit - u'0');
    if (value > (kLargest - digit) / 10) return false;
    value = value * 10 + digit;
  }
  milliseconds = value;
  return true;
}

unsigned long wait_limit() noexcept {
  char16_t text[kWaitLimitTextRoom];
  return limit_read(text, platform::read_environment_variable(kWaitLimitVariable, text, kWaitLimitTextRoom));
}

unsigned long set_wait_limit(unsigned long milliseconds) noexcept {
  char16_t text[kWaitLimitTextRoom];
  char16_t previous[kWaitLimitTextRoom];
  return limit_read(previous, platform::exchange_environment_variable(
                                  kWaitLimitVariable, decimal_text(milliseconds, text), previous, kWaitLimitTextRoom));
}

}  // namespace tekvo
