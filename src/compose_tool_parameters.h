// The tool parameters text holds the operation word, then each argument after
// one blank, written so that it reaches the tool as exactly one argument. It
// is what the Windows layer starts the tool with, after the tool's path; the
// composing itself is plain code, which the native tests and the fuzzers run.
#ifndef TEKVO_COMPOSE_TOOL_PARAMETERS_H
#define TEKVO_COMPOSE_TOOL_PARAMETERS_H

#include <cstddef>

#include "platform/platform.h"
#include "wide_text.h"

namespace tekvo {

// Windows refuses a command line longer than this many UTF-16 code units,
// terminating NUL included. (Wine instead cuts it short, which would hand the
// tool changed arguments.) The command line holds the tool's full path within
// quotes, a blank, the parameters and the NUL.
inline constexpr std::size_t kCommandLineLimit = 32767;

// kCommandLineFrame counts the units of a command line besides the tool's
// path and the parameters: the two quotes around the path, the blank after it
// and the NUL.
inline constexpr std::size_t kCommandLineFrame = 2 + 1 + 1;

// A CodePage converts narrow arguments to UTF-16 for composing them; the
// Windows layer gives the calling thread's ANSI code page.
struct CodePage {
  // Returns the number of UTF-16 units that `narrow`, `bytes` long and
  // followed by its NUL, converts to, the NUL left out; 0 when it converts to
  // nothing. It is converted with its NUL, as one string, so that a lead byte
  // at its end converts as in any NUL-terminated string.
  std::size_t (*utf16_length)(const char* narrow, std::size_t bytes) noexcept;
  // Converts `narrow` as utf16_length counts it into `out`, which has room for
  // `room` units: that length and one more for the NUL, which the conversion
  // writes too. Returns the units written before the NUL.
  std::size_t (*convert)(const char* narrow, std::size_t bytes, char16_t* out, std::size_t room) noexcept;
};

// Composition is the outcome of composing: the parameters are built, or they
// would be longer than the room (or there are more arguments than any
// operation takes), or memory has run out.
enum class Composition { composed, too_long, out_of_memory };

// Builds into the empty `parameters` the tool parameters for `arguments`
// (narrow ones converted by `code_page`, wide ones taken as they are), each
// argument written by write_argument so that both CommandLineToArgvW and the C
// runtime give it back unchanged, as one argument, within `most` units.
//
// Parameters that would be too long even without the quoting, which only adds
// units, are refused before anything that grows with the arguments is
// allocated or converted. A narrow argument is counted in bytes no further
// than the longest that could fit, then, when the bytes of all of them would
// not fit, in UTF-16 units without being converted; a wide one is counted in
// units no further than the room.
Composition compose_tool_parameters(const platform::ToolArguments& arguments, std::size_t most,
                                    const CodePage& code_page, WideText& parameters) noexcept;

}  // namespace tekvo

#endif
