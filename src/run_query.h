// One query: compose the tool parameters, run the export tool, collect its answer.
#ifndef TEKVO_RUN_QUERY_H
#define TEKVO_RUN_QUERY_H

#include <cstddef>
#include <string_view>

#include "wide_text.h"

namespace tekvo {

// Windows refuses a command line longer than this many UTF-16 code units,
// terminating NUL included. (Wine instead cuts it short, which would hand the
// tool changed arguments.)
inline constexpr std::size_t kCommandLineLimit = 32767;

// Whether `"tool_path" parameters` plus its NUL fits within the limit.
bool command_line_fits(std::size_t tool_path_length, std::size_t parameters_length) noexcept;

// Starts the export tool hidden with `parameters`, lowers its priority, raises
// the process's and the calling thread's, and waits for the tool to end. A
// command line past the limit counts as a failed start: nothing happens then.
// The outcome is not reported.
void run_export_tool(const WideText& parameters) noexcept;

// The body of every export, run while it holds the working directory's lock.
// Never returns null. The block belongs to the caller.
char* run_query(std::string_view operation_word, const char* const* arguments,
                std::size_t count) noexcept;

}  // namespace tekvo

#endif
