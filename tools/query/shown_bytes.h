// shown_bytes shows bytes so that a person sees each one: CR, NUL, tabs, GBK
// and other bytes of 0x80 and above, and blanks at either end.
#ifndef TEKVO_TOOLS_QUERY_SHOWN_BYTES_H
#define TEKVO_TOOLS_QUERY_SHOWN_BYTES_H

#include <string>
#include <string_view>

namespace tekvo::query {

// Returns `bytes` as the stand-in tool's answers file writes BYTES, so that a
// shown answer can be pasted there and replayed: printable ASCII as itself, \r
// \n \t \0 and \\ for those bytes, \xHH for every other byte, and a blank at
// either end as \x20.
std::wstring shown_bytes(std::string_view bytes);

}  // namespace tekvo::query

#endif
