// run_query carries out one query: it runs the export tool with the call's
// arguments and collects its answer.
#ifndef TEKVO_RUN_QUERY_H
#define TEKVO_RUN_QUERY_H

#include "platform/platform.h"

namespace tekvo {

// run_query is the body of every export: the call works in the current
// directory as it finds it, holds that directory's lock, runs the tool with
// `arguments` and collects its answer. Arguments that the platform cannot start
// the tool with (on Windows, a command line longer than its limit) count as a
// failed start: the tool is not started, and the answer is collected all the
// same. With a wait limit, a
// call that does not get the lock in time, or whose tool does not end in time,
// answers the status text {"code": "-4"} with its notice; the tool is then
// ended and its result file deleted. Never returns null. The block belongs to
// the caller.
char* run_query(const platform::ToolArguments& arguments) noexcept;

}  // namespace tekvo

#endif
