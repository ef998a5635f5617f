// The tool parameters text: the operation word, then each argument after one
// blank, quoted so that it reaches the tool as exactly one argument.
#ifndef TEKVO_COMPOSE_TOOL_PARAMETERS_H
#define TEKVO_COMPOSE_TOOL_PARAMETERS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tekvo {

// Pointer values below this are not addresses a caller could mean; such an
// argument counts as empty and is never read.
inline constexpr std::uintptr_t kLowestReadableArgument = 0x10000;

// Appends `argument` to `command_line` so that both CommandLineToArgvW and the
// C runtime's argv parsing give it back unchanged, as one argument.
void append_quoted_argument(std::u16string& command_line, std::u16string_view argument);

// Builds the tool parameters for `operation_word` and the `count` arguments at
// `arguments` (each a narrow string in the calling thread's ANSI code page, or
// null). Throws std::bad_alloc when memory runs out.
std::u16string compose_tool_parameters(std::string_view operation_word,
                                       const char* const* arguments, std::size_t count);

}  // namespace tekvo

#endif
