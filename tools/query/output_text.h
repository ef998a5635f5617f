// These functions make text for this program's standard output, which a
// person reads: they write wide text (paths, system messages) in the code page
// the output is read in.
#ifndef TEKVO_TOOLS_QUERY_OUTPUT_TEXT_H
#define TEKVO_TOOLS_QUERY_OUTPUT_TEXT_H

#include <string>
#include <string_view>

namespace tekvo::query {

// Returns `text` in the console's output code page when standard output is a
// console, else in the ANSI code page; a character without a counterpart
// becomes '?'.
std::string output_text(std::wstring_view text);

// Tells whether every character of `text` has an exact counterpart there.
bool fits_output(std::wstring_view text);

// Returns "error N: " and the system's message for the error code.
std::wstring error_text(unsigned long error);

}  // namespace tekvo::query

#endif
