#include "run_query.h"

#include "call_files.h"
#include "call_record.h"
#include "call_trace.h"
#include "collect_result.h"
#include "platform/platform.h"
#include "wait_limit.h"

namespace tekvo {
namespace {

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

// Returns the cause of a run whose tool did not start, or none for a tool
// that started.
CauseFinding start_failure_of(const platform::ToolRun& run) {
  if (run.outcome == platform::ToolOutcome::refused_too_long) return {Cause::command_line_too_long};
  if (run.outcome == platform::ToolOutcome::not_started) {
    return {cause_of_start_error(run.system_error), run.system_error};
  }
  return {};
}

// Carries out the call in the current directory: holds the directory's lock,
// runs the tool and collects its answer. Fills the record's directory and
// tool fields and the result's finding.
CollectedResult answer_call(const platform::ToolArguments& arguments, std::uint64_t deadline, CallRecord& record,
                            CallTimes& times) {
  platform::CallDirectory* const directory = platform::open_call_directory(kCallFiles);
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
  // A tool that did not start, or that its arguments could never start,
  // leaves the answer to whatever the result file holds, as after any failed
  // start.
  const platform::ToolRun run = platform::run_export_tool(*directory, arguments, deadline);
  times.tool_ms = platform::clock_milliseconds() - tool_began;
  if (run.outcome == platform::ToolOutcome::ended_by_call || run.outcome == platform::ToolOutcome::not_gone) {
    // What a tool that was ended left may be half an answer: it reaches
    // neither this call nor the next. A tool that is not gone may still be
    // writing the file, so that a deletion would not hold: the file is then
    // left alone.
    if (run.outcome == platform::ToolOutcome::ended_by_call) platform::delete_result_file(*directory);
    platform::close_call_directory(directory);
    return timed_out(Cause::tool_wait_limit);
  }
  record.tool_ended_by_itself = run.outcome == platform::ToolOutcome::ended;
  record.tool_exit_code = run.exit_code;
  CollectedResult result = collect_result(directory, deadline);
  // A result file that did not open after a failed start is the start's
  // doing; a directory that no longer opens is the doing of both.
  const CauseFinding start_failure = start_failure_of(run);
  if (cause_status(result.finding.cause) == "-2" && start_failure.cause != Cause::none) {
    result.finding = start_failure;
  }
  if (result.finding.cause == Cause::tool_missing || result.finding.cause == Cause::result_missing) {
    const std::uint32_t error = platform::call_directory_error(*directory);
    if (error != 0) result.finding = {cause_of_directory_error(error), error};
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

char* run_query(const platform::ToolArguments& arguments) noexcept {
  const std::uint64_t began = platform::clock_milliseconds();
  const unsigned long limit = wait_limit();
  const std::uint64_t deadline = limit == 0 ? platform::kNoDeadline : began + limit;
  CallRecord record;
  CallTimes times;
  const CollectedResult result = answer_call(arguments, deadline, record, times);
  record.finding = result.finding;
  record.elapsed_ms = static_cast<std::uint32_t>(platform::clock_milliseconds() - began);
  remember_call(platform::current_thread_id(), record);
  tell(record, result, CallTrace{arguments, times.lock_ms, times.tool_ms, result.answer});
  return result.answer;
}

}  // namespace tekvo
