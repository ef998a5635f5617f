// run_query carries out one query: it composes the tool parameters, runs the
// export tool and collects its answer.
#ifndef TEKVO_RUN_QUERY_H
#define TEKVO_RUN_QUERY_H

#include <cstddef>
#include <string_view>

namespace tekvo {

// Windows refuses a command line longer than this many UTF-16 code units,
// terminating NUL included. (Wine instead cuts it short, which would hand the
// tool changed arguments.) The command line holds the tool's full path within
// quotes, a blank, the parameters and the NUL.
inline constexpr std::size_t kCommandLineLimit = 32767;

// run_query is the body of every export: the call works in the current
// directory as it finds it, holds that directory's lock, composes the
// parameters, runs the tool and collects its answer. Parameters that would make
// the command line longer than the limit count as a failed start: the tool is
// not started, and the answer is collected all the same. With a wait limit, a
// call that does not get the lock in time, or whose tool does not end in time,
// answers the status text {"code": "-4"} with its notice; the tool is then
// ended and its result file deleted. Never returns null. The block belongs to
// the caller.
char* run_query(std::string_view operation_word, const char* const* arguments, std::size_t count) noexcept;

}  // namespace tekvo

#endif
