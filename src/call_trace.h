// This part tells a call's record where a host without a console can see it:
// a line in the trace file that the environment variable TEKVO_DLL_TRACE
// names, and, for a call that failed, its notice and its record as a debug
// string (a debugger's output window, a debug-output viewer).
//
// The variable is read at every call, as the process's environment holds it
// then (not the C runtime's copy), so that a host can turn the trace on and
// off while it runs. Each line is one JSON object ending in LF:
//   {"time": "2026-12-25T08:20:00.123Z", "process": 4242, "thread": 4343,
//    "version": "1.3.0", "bits": 32, "operation": "get_nsrjbxx",
//    "argument_bytes": [18, 4], "status": "answer", "cause": "answer",
//    "directory": "C:\\ERP\\bin", "elapsed_ms": 41, "lock_ms": 0,
//    "tool_ms": 40, "answer_bytes": 57}
// (on one line), with the record's fields as tekvo_last_cause gives them
// between "argument_bytes" and "lock_ms". It holds the byte length of each
// argument and of the answer, never their bytes.
#ifndef TEKVO_CALL_TRACE_H
#define TEKVO_CALL_TRACE_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "call_record.h"
#include "platform/platform.h"

namespace tekvo {

// A CallTrace is what the trace line tells of a call besides its record.
struct CallTrace {
  const platform::ToolArguments& arguments;
  std::uint64_t lock_ms;
  std::uint64_t tool_ms;
  const char* answer;
};

// kTraceLineRoom is room enough for any trace line and its NUL.
inline constexpr std::size_t kTraceLineRoom = kCauseLineRoom + 512;

// Writes the trace line of a call, its LF included, followed by a NUL, into
// `buffer`; returns its length.
std::size_t write_trace_line(const CallRecord& record, const CallTrace& trace,
                             char (&buffer)[kTraceLineRoom]) noexcept;

// Appends the call's line to the trace file, when one is named.
void trace_call(const CallRecord& record, const CallTrace& trace) noexcept;

// Sends the notice of the record's status (in UTF-16: "文件打开失败！",
// "数据为空", "等待超时"), a blank and the record's line, with a line end, as
// one debug string.
void send_debug_notice(const CallRecord& record) noexcept;

}  // namespace tekvo

#endif
