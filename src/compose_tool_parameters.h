// The tool parameters text: the operation word, then each argument after one
// blank, quoted so that it reaches the tool as exactly one argument.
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
// thread's ANSI code page, or null), each quoted so that both
// CommandLineToArgvW and the C runtime's argv parsing give it back unchanged,
// as one argument. False when they cannot be built: memory has run out, an
// argument is too long to convert, or there are more arguments than any
// operation takes.
bool compose_tool_parameters(std::string_view operation_word, const char* const* arguments, std::size_t count,
                             WideText& parameters) noexcept;

}  // namespace tekvo

#endif
