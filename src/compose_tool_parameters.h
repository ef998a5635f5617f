// The tool parameters text holds the operation word, then each argument after
// one blank, written so that it reaches the tool as exactly one argument.
#ifndef TEKVO_COMPOSE_TOOL_PARAMETERS_H
#define TEKVO_COMPOSE_TOOL_PARAMETERS_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "wide_text.h"

namespace tekvo {

// Pointer values below this are not addresses a caller could mean; such an
// argument counts as empty and is never read.
inline constexpr std::uintptr_t kLowestReadableArgument = 0x10000;

// Builds into the empty `parameters` the tool parameters for `operation_word`
// and the `count` arguments at `arguments` (each a narrow string in the calling
// thread's ANSI code page, or null), each written by write_argument so that
// both CommandLineToArgvW and the C runtime give it back unchanged, as one
// argument. Returns false when they cannot be built: they would be longer
// than `most` units, memory has run out, or there are more arguments than any
// operation takes.
//
// Parameters that would be too long even without the quoting, which only adds
// units, are refused before anything that grows with the arguments is
// allocated or converted: each argument is counted in bytes no further than
// the longest that could fit, then, when the bytes of all of them would not
// fit, in UTF-16 units without being converted.
bool compose_tool_parameters(std::string_view operation_word, const char* const* arguments, std::size_t count,
                             std::size_t most, WideText& parameters) noexcept;

}  // namespace tekvo

#endif
