#include "run_query.h"

#include "collect_result.h"
#include "compose_tool_parameters.h"
#include "platform/platform.h"
#include "wide_text.h"

namespace tekvo {
namespace {

// The units of a command line besides the tool's path and the parameters:
// the two quotes around the path, the blank after it and the NUL.
constexpr std::size_t kCommandLineFrame = 2 + 1 + 1;

// Starts the tool, lowers its priority, raises the process's and the calling
// thread's, and waits for the tool to end. The tool runs at the idle class so
// that it does not take the machine from the host, and the host waits at the
// highest priority so that it takes the answer as soon as the tool has ended.
// A failed start is not reported: the result file decides the answer.
void run_export_tool(const platform::CallDirectory& directory, const WideText& parameters) {
  const platform::Handle tool = platform::start_export_tool(directory, parameters.c_str(), parameters.size());
  if (tool == platform::kNoHandle) return;
  platform::lower_tool_priority(tool);
  platform::raise_process_priority();
  platform::raise_thread_priority();
  platform::wait_for_tool(tool);
  platform::close_tool(tool);
}

}  // namespace

char* run_query(std::string_view operation_word, const char* const* arguments, std::size_t count) noexcept {
  platform::CallDirectory* const directory = platform::open_call_directory();
  if (directory == nullptr) return collect_result(nullptr);
  platform::lock_call_directory(*directory);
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
      run_export_tool(*directory, parameters);
    }
  }
  char* const answer = collect_result(directory);
  platform::close_call_directory(directory);
  return answer;
}

}  // namespace tekvo
