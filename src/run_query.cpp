#include "run_query.h"

#include "call_files.h"
#include "collect_result.h"
#include "platform/platform.h"
#include "wait_limit.h"

namespace tekvo {
namespace {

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

char* run_query(const platform::ToolArguments& arguments) noexcept {
  const unsigned long limit = wait_limit();
  const std::uint64_t deadline = limit == 0 ? platform::kNoDeadline : platform::clock_milliseconds() + limit;
  platform::CallDirectory* const directory = platform::open_call_directory(kCallFiles);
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
  // A tool that did not start, or that its arguments could never start,
  // leaves the answer to whatever the result file holds, as after any failed
  // start.
  const platform::ToolOutcome outcome = platform::run_export_tool(*directory, arguments, deadline).outcome;
  if (outcome == platform::ToolOutcome::ended_by_call || outcome == platform::ToolOutcome::not_gone) {
    // What a tool that was ended left may be half an answer: it reaches
    // neither this call nor the next. A tool that is not gone may still be
    // writing the file, so that a deletion would not hold: the file is then
    // left alone.
    if (outcome == platform::ToolOutcome::ended_by_call) platform::delete_result_file(*directory);
    platform::close_call_directory(directory);
    return answered(timed_out());
  }
  const CollectedResult result = collect_result(directory, deadline);
  platform::close_call_directory(directory);
  return answered(result);
}

}  // namespace tekvo
