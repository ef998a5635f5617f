// The summary of a trace file for a support engineer: how many calls, by
// status and cause, the slowest, the directories, and the first and last
// time.
#ifndef TEKVO_TOOLS_QUERY_TRACE_SUMMARY_H
#define TEKVO_TOOLS_QUERY_TRACE_SUMMARY_H

#include <cstddef>
#include <istream>
#include <string>

namespace tekvo::query {

// kSlowestShown is how many of the slowest calls the summary shows.
inline constexpr std::size_t kSlowestShown = 5;

// Writes the summary of the trace lines read from `lines` as text; a line
// that is not a trace line is counted, not shown.
std::string summarise_trace(std::istream& lines);

// Prints the summary of the trace file `path` on standard output; returns the
// exit status: 0, or 1 when the file cannot be read.
int trace_command(const std::wstring& path);

}  // namespace tekvo::query

#endif
