#include "compose_tool_parameters.h"

#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "query_operations.h"

namespace tekvo {
namespace {

// What a unit below 0x80 means for quoting: it makes the argument need
// quotes, it is a backslash, it is a quote (counted in the bits from 2 up).
constexpr unsigned char kNeedsQuotes = 1;
constexpr unsigned char kBackslash = 2;
constexpr unsigned char kQuote = 4 | kNeedsQuotes;

struct QuotingClasses {
  unsigned char of[0x80] = {};
  constexpr QuotingClasses() {
    of[u' '] = of[u'\t'] = of[u'\n'] = of[u'\v'] = kNeedsQuotes;
    of[u'"'] = kQuote;
    of[u'\\'] = kBackslash;
  }
};
constexpr QuotingClasses kQuotingClasses;

// The length of `argument` as it is written on the command line.
std::size_t quoted_length(std::u16string_view argument) {
  // First a pass without branches on the units, one table look-up each, which
  // runs fast over long arguments and settles the common cases: nothing to
  // quote, or no backslash to count.
  unsigned classes = argument.empty() ? kNeedsQuotes : 0;
  std::size_t quotes = 0;
  for (const char16_t c : argument) {
    const unsigned of = c < 0x80 ? kQuotingClasses.of[c] : 0;
    classes |= of;
    quotes += of >> 2;
  }
  const unsigned special = classes & kNeedsQuotes;
  const unsigned backslash = classes & kBackslash;
  if (special == 0) return argument.size();
  std::size_t length = argument.size() + quotes + 2;
  if (backslash == 0) return length;
  // Backslashes are escaped only in runs before a quote or before the end.
  std::size_t run = 0;
  for (const char16_t c : argument) {
    if (c == u'\\') {
      ++run;
    } else {
      if (c == u'"') length += run;
      run = 0;
    }
  }
  return length + run;
}

bool readable(const char* argument) {
  return reinterpret_cast<std::uintptr_t>(argument) >= kLowestReadableArgument;
}

// Quotes the argument that makes up the end of `command_line`, from `start`,
// where it stands. Backslashes count only before a quote: there they are
// doubled, and the quote itself is escaped by one more; the closing quote must
// not be escaped by a trailing run either. Written from the back, every unit
// moves only towards the end, over units already read. False when memory has
// run out.
bool quote_in_place(WideText& command_line, std::size_t start) {
  const std::size_t size = command_line.size() - start;
  const std::size_t length = quoted_length(std::u16string_view(command_line.c_str() + start, size));
  if (length == size) return true;
  if (command_line.extend(length - size) == nullptr) return false;
  char16_t* const argument = command_line.data() + start;
  char16_t* out = argument + length;
  *--out = u'"';
  bool before_quote = true;
  for (std::size_t i = size; i-- > 0;) {
    const char16_t c = argument[i];
    *--out = c;
    if (c == u'"') {
      *--out = u'\\';
      before_quote = true;
    } else if (c == u'\\') {
      if (before_quote) *--out = u'\\';
    } else {
      before_quote = false;
    }
  }
  *--out = u'"';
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
