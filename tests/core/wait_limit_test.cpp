// These tests read the values of TEKVO_DLL_WAIT_LIMIT as a table: what gives
// a limit, and the texts that give none, among them the first number past
// the largest unsigned long, which is 32 bits on Windows and 64 on Linux.
// They are built natively and for Windows.
#include "wait_limit.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "platform/utf.h"

namespace tekvo {
namespace {

// Returns the decimal digits of ULONG_MAX + 1.
std::string past_the_largest() {
  std::string digits = std::to_string(ULONG_MAX);
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return digits;
    }
    digits[i] = '0';
  }
  return "1" + digits;
}

TEST(ParseWaitLimit, ReadsDecimalMillisecondsAndNothingElse) {
  const struct {
    std::u16string text;
    std::optional<unsigned long> limit;  // none: not a limit
  } cases[] = {
      {u"500", 500},
      {u"0", 0},
      {u"1", 1},
      {u"30000 ", 30000},  // as cmd's `set NAME=30000 && host.exe` leaves it
      {u" \t500\t ", 500},
      {u"000000000000000000000000000000000000000000000000000000000000042", 42},
      {utf8_to_utf16(std::to_string(ULONG_MAX)), ULONG_MAX},
      {utf8_to_utf16(past_the_largest()), std::nullopt},
      {u"99999999999999999999999", std::nullopt},
      {u"", std::nullopt},
      {u"   ", std::nullopt},
      {u"-500", std::nullopt},
      {u"+500", std::nullopt},
      {u"5 00", std::nullopt},
      {u"500ms", std::nullopt},
      {u"30s", std::nullopt},
      {u"1.5", std::nullopt},
      {u"1e3", std::nullopt},
      {u"0x1F4", std::nullopt},
      {u"5OO", std::nullopt},
      {u"\uFF15\uFF10\uFF10", std::nullopt},  // full-width digits
      {u"500\u00A0", std::nullopt},           // a no-break space is not a blank here
      {u"500\r\n", std::nullopt},
      {std::u16string(u"5\0" u"00", 4), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16_to_utf8(c.text));
    unsigned long limit = 0;
    const bool is_limit = parse_wait_limit(c.text, limit);
    EXPECT_EQ(is_limit ? std::optional<unsigned long>(limit) : std::nullopt, c.limit);
  }
}

}  // namespace
}  // namespace tekvo
