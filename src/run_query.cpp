#include "run_query.h"

#include <atomic>

#include "call_record.h"
#include "call_trace.h"
#include "collect_result.h"
#include "compose_tool_parameters.h"
#include "platform/platform.h"
#include "wide_text.h"

namespace tekvo {
namespace {

// kCommandLineFrame counts the units of a command line besides the tool's
// path and the parameters: the two quotes around the path, the blank after it
// and the NUL.
constexpr std::size_t kCommandLineFrame = 2 + 1 + 1;

// wait_limit holds the wait limit of the whole process in milliseconds, 0 for
// none. It is atomic because any thread may set it while others call.
std::atomic<unsigned long> wait_limit{0};

// ToolRun is how the tool's run ended: by itself (or it never started), ended
// by the call at the deadline and gone, or ended and still not gone within
// the bound of its end.
enum class ToolRun { ended, ended_by_call, not_gone };

// Starts the tool, lowers its priority, raises the process's and the calling
// thread's, and waits for the tool to end, until `deadline` at the latest. The
// tool runs at the idle class so that it takes no time from the host and the
// machine's other work, and the host waits at the highest priority so that it
// is run as soon as the tool has ended. A tool that does not end by the
// deadline is ended. A failed start leaves the answer to the result file; its
// cause goes to `start_failure`.
ToolRun run_export_tool(const platform::CallDirectory& directory, const WideText& parameters,
                        std::uint64_t deadline, CauseFinding& start_failure) {
  const platform::Handle tool = platform::start_export_tool(directory, parameters.c_str(), parameters.size());
  if (tool == platform::kNoHandle) {
    const std::uint32_t error = platform::last_system_error();
    start_failure = {cause_of_start_error(error), error};
    return ToolRun::ended;
  }
  platform::lower_tool_priority(tool);
  platform::raise_process_priority();
  platform::raise_thread_priority();
  ToolRun run = ToolRun::ended;
  if (!platform::wait_for_tool(tool, deadline)) {
    run = platform::end_tool(tool) ? ToolRun::ended_by_call : ToolRun::not_gone;
  }
  platform::close_tool(tool);
  return run;
}

CollectedResult timed_out(Cause cause) { return {make_answer_block(kStatusTimedOut), kNoticeTimedOut, {cause}}; }

// CallTimes are the milliseconds a call waited for its turn and for its tool.
struct CallTimes {
  std::uint64_t lock_ms = 0;
  std::uint64_t tool_ms = 0;
};

void record_directory(const platform::CallDirectory& directory, CallRecord& record) {
  const std::size_t length = platform::call_directory_path(directory, record.directory, kRecordedDirectoryUnits);
  record.directory_cut = length > kRecordedDirectoryUnits;
  record.directory_length = record.directory_cut ? kRecordedDirectoryUnits : length;
}

// Carries out the call in the current directory: holds the directory's lock,
// composes the parameters, runs the tool and collects its answer. Fills the
// record's directory and tool fields and the result's finding.
CollectedResult answer_call(std::string_view operation_word, const char* const* arguments, std::size_t count,
                            std::uint64_t deadline, CallRecord& record, CallTimes& times) {
  platform::CallDirectory* const directory = platform::open_call_directory();
  if (directory == nullptr) {
    const std::uint32_t error = platform::last_system_error();
    CollectedResult result = collect_result(nullptr);
    result.finding.system_error = error;
    return result;
  }
  record_directory(*directory, record);
  // A call that does not get the lock in time starts nothing and leaves the
  // result file alone: it belongs to the call that holds the lock. A call
  // whose turn comes only at its deadline starts nothing either, since its
  // tool would be ended as soon as it had begun.
  const std::uint64_t lock_began = platform::clock_milliseconds();
  const bool locked = platform::lock_call_directory(*directory, deadline);
  const std::uint64_t tool_began = platform::clock_milliseconds();
  times.lock_ms = tool_began - lock_began;
  if (!locked || (deadline != platform::kNoDeadline && tool_began >= deadline)) {
    platform::close_call_directory(directory);
    return timed_out(Cause::turn_wait_limit);
  }
  ToolRun run = ToolRun::ended;
  CauseFinding start_failure{Cause::command_line_too_long};
  {
    // Without the parameters (a command line past the limit, or no memory)
    // the tool cannot be started; the answer is then whatever the result file
    // holds, as after any failed start. They are released before the result
    // is read.
    const std::size_t tool_path = platform::export_tool_path_length(*directory);
    WideText parameters;
    if (tool_path <= kCommandLineLimit - kCommandLineFrame &&
        compose_tool_parameters(operation_word, arguments, count, kCommandLineLimit - kCommandLineFrame - tool_path,
                                parameters)) {
      start_failure = {};
      run = run_export_tool(*directory, parameters, deadline, start_failure);
    }
  }
  times.tool_ms = platform::clock_milliseconds() - tool_began;
  if (run != ToolRun::ended) {
    // What a tool that was ended left may be half an answer: it reaches
    // neither this call nor the next. A tool that is not gone may still be
    // writing the file, so that a deletion would not hold: the file is then
    // left alone.
    if (run == ToolRun::ended_by_call) platform::delete_result_file(*directory);
    platform::close_call_directory(directory);
    return timed_out(Cause::tool_wait_limit);
  }
  CollectedResult result = collect_result(directory, deadline);
  // A result file that did not open after a failed start is the start's
  // doing; a directory that no longer opens is the doing of both.
  if (cause_status(result.finding.cause) == "-2" && start_failure.cause != Cause::none) {
    result.finding = start_failure;
  }
  if (result.finding.cause == Cause::tool_missing || result.finding.cause == Cause::result_missing) {
    const std::uint32_t error = platform::call_directory_error(*directory);
    if (error != 0) result.finding = {Cause::directory_unreadable, error};
  }
  platform::close_call_directory(directory);
  return result;
}

// Tells what the call found everywhere the host can see it: the trace, when
// one is on, and, for a call that failed, a debugger and the notice on
// standard output. The notice comes last and once the call holds nothing of
// its directory: a host whose standard output blocks (a pipe that nobody
// drains, a console paused by a selection) then blocks only its own thread,
// as its own writes would.
void tell(const CallRecord& record, const CollectedResult& result, const CallTrace& trace) {
  trace_call(record, trace);
  if (result.notice.empty()) return;
  send_debug_notice(record);
  write_notice(result.notice);
}

}  // namespace

unsigned long set_wait_limit(unsigned long milliseconds) noexcept { return wait_limit.exchange(milliseconds); }

char* run_query(std::string_view operation_word, const char* const* arguments, std::size_t count) noexcept {
  const std::uint64_t began = platform::clock_milliseconds();
  const unsigned long limit = wait_limit.load();
  const std::uint64_t deadline = limit == 0 ? platform::kNoDeadline : began + limit;
  CallRecord record;
  CallTimes times;
  const CollectedResult result = answer_call(operation_word, arguments, count, deadline, record, times);
  record.finding = result.finding;
  record.elapsed_ms = static_cast<std::uint32_t>(platform::clock_milliseconds() - began);
  remember_call(platform::current_thread_id(), record);
  tell(record, result, CallTrace{operation_word, arguments, count, times.lock_ms, times.tool_ms, result.answer});
  return result.answer;
}

}  // namespace tekvo
