#include "run_query.h"

#include "collect_result.h"
#include "compose_tool_parameters.h"
#include "platform/platform.h"

namespace tekvo {

bool command_line_fits(std::size_t tool_path_length, std::size_t parameters_length) noexcept {
  // Two quotes around the path, one blank, and the terminating NUL.
  constexpr std::size_t kFixed = 2 + 1 + 1;
  return tool_path_length <= kCommandLineLimit - kFixed &&
         parameters_length <= kCommandLineLimit - kFixed - tool_path_length;
}

void run_export_tool(const WideText& parameters) noexcept {
  // Without the tool's path its command line cannot be checked.
  std::size_t tool_path_length = 0;
  if (!platform::export_tool_path_length(tool_path_length)) return;
  if (!command_line_fits(tool_path_length, parameters.size())) return;
  platform::ToolProcess tool = platform::start_export_tool(parameters);
  if (!tool.started) return;
  platform::lower_tool_priority(tool);
  platform::raise_process_priority();
  platform::raise_thread_priority();
  platform::wait_for_tool(tool);
  platform::close_tool(tool);
}

char* run_query(std::string_view operation_word, const char* const* arguments,
                std::size_t count) noexcept {
  platform::DirectoryLock lock = platform::lock_working_directory();
  {
    // Without the parameters (no memory, or an argument too long to convert)
    // the tool cannot be started; the answer is then whatever the result file
    // holds, as after any failed start. They are released before the result
    // is read.
    WideText parameters;
    if (compose_tool_parameters(operation_word, arguments, count, parameters)) run_export_tool(parameters);
  }
  char* const answer = collect_result();
  platform::unlock_working_directory(lock);
  return answer;
}

}  // namespace tekvo
