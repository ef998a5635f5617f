#include "run_query.h"

#include "collect_result.h"
#include "compose_tool_parameters.h"
#include "platform/platform.h"
#include "wait_limit.h"
#include "wide_text.h"

namespace tekvo {
namespace {

// kCommandLineFrame counts the units of a command line besides the tool's
// path and the parameters: the two quotes around the path, the blank after it
// and the NUL.
constexpr std::size_t kCommandLineFrame = 2 + 1 + 1;

// ToolRun is how the tool's run ended: by itself (or it never started), ended
// by the call at the deadline and gone, or ended and still not gone within
// the bound of its end.
enum class ToolRun { ended, ended_by_call, not_gone };

// Starts the tool, lowers its priority, raises the process's and the calling
// thread's, and waits for the tool to end, until `deadline` at the latest. The
// tool runs at the idle class so that it takes no time from the host and the
// machine's other work, and the host waits at the highest priority so that it
// is run as soon as the tool has ended. A tool that does not end by the
// deadline is ended. A failed start is not reported: the result file decides
// the answer.
ToolRun run_export_tool(const platform::CallDirectory& directory, const WideText& parameters,
                        std::uint64_t deadline) {
  const platform::Handle tool = platform::start_export_tool(directory, parameters.c_str(), parameters.size());
  if (tool == platform::kNoHandle) return ToolRun::ended;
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

// Hands back a call's answer and then writes its notice, once the call holds
// nothing of its directory: a host whose standard output blocks (a pipe that
// nobody drains, a console paused by a selection) then blocks only its own
// thread, as its own writes would.
char* answered(CollectedResult result) {
  if (!result.notice.empty()) write_notice(result.notice);
  return result.answer;
}

CollectedResult timed_out() { return {make_answer_block(kStatusTimedOut), kNoticeTimedOut}; }

}  // namespace

char* run_query(std::string_view operation_word, const char* const* arguments, std::size_t count) noexcept {
  const unsigned long limit = wait_limit();
  const std::uint64_t deadline = limit == 0 ? platform::kNoDeadline : platform::clock_milliseconds() + limit;
  platform::CallDirectory* const directory = platform::open_call_directory();
  if (directory == nullptr) return answered(collect_result(nullptr));
  // A call that does not get the lock in time starts nothing and leaves the
  // result file alone: it belongs to the call that holds the lock. A call
  // whose turn comes only at its deadline starts nothing either, since its
  // tool would be ended as soon as it had begun.
  if (!platform::lock_call_directory(*directory, deadline) ||
      (deadline != platform::kNoDeadline && platform::clock_milliseconds() >= deadline)) {
    platform::close_call_directory(directory);
    return answered(timed_out());
  }
  ToolRun run = ToolRun::ended;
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
      run = run_export_tool(*directory, parameters, deadline);
    }
  }
  if (run != ToolRun::ended) {
    // What a tool that was ended left may be half an answer: it reaches
    // neither this call nor the next. A tool that is not gone may still be
    // writing the file, so that a deletion would not hold: the file is then
    // left alone.
    if (run == ToolRun::ended_by_call) platform::delete_result_file(*directory);
    platform::close_call_directory(directory);
    return answered(timed_out());
  }
  const CollectedResult result = collect_result(directory, deadline);
  platform::close_call_directory(directory);
  return answered(result);
}

}  // namespace tekvo
