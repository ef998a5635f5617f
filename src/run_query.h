// run_query carries out one query: it runs the export tool with the call's
// arguments and collects its answer.
#ifndef TEKVO_RUN_QUERY_H
#define TEKVO_RUN_QUERY_H

#include "platform/platform.h"

namespace tekvo {

// Sets the longest a call that begins after it waits, for its directory's
// lock and for its tool together, in milliseconds (0: without a limit, as
// when it was never set), for the whole process; returns the limit that was
// in force.
unsigned long set_wait_limit(unsigned long milliseconds) noexcept;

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
