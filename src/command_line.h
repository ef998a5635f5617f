// This function writes an argument on a Windows command line so that the
// tool gets it back whole.
//
// The rules are those that CommandLineToArgvW and the C runtime apply after
// the program name (Microsoft documents them under "Parsing C++ command-line
// arguments", https://learn.microsoft.com/cpp/cpp/main-function-command-line-args,
// and under CommandLineToArgvW):
//  - Blanks and tabs outside double quotes separate arguments.
//  - A double quote starts or ends a quoted part, in which blanks and tabs are
//    ordinary characters.
//  - 2n backslashes followed by a double quote give n backslashes, and the
//    quote starts or ends a quoted part; 2n+1 backslashes followed by a double
//    quote give n backslashes and a literal double quote.
//  - Backslashes that are not followed by a double quote are literal.
// So an argument that is not empty and holds no blank, tab, line feed,
// vertical tab or double quote is written as it is. Any other one is written
// within double quotes; each double quote inside gets a backslash before it,
// and each run of backslashes that stands before a double quote, or before
// the closing quote, is doubled. Line feeds and vertical tabs are quoted as
// well, so that a reader that splits at any white space still gets the
// argument whole.
#ifndef TEKVO_COMMAND_LINE_H
#define TEKVO_COMMAND_LINE_H

#include <cstddef>
#include <string_view>

namespace tekvo {

// Returns the most units that the written form of an argument of `size` units
// takes: every unit escaped, and the two quotes.
constexpr std::size_t most_written_length(std::size_t size) noexcept { return 2 * size + 2; }

// Writes `argument` at `out` as the command line holds it, by the rules above,
// and returns how many units it wrote. `out` has room for
// most_written_length(argument.size()) units and does not overlap `argument`.
std::size_t write_argument(std::u16string_view argument, char16_t* out) noexcept;

}  // namespace tekvo

#endif
