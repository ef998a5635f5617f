/*
 * Turns a finished call into text for two outlets, a line in the trace file and a debug string.
 * Both are formatted by LineWriter into buffers on the stack and handed to the platform layer, and
 * no state is kept between calls. The record's fields come from the same writer in both, so the
 * two outlets agree on them. The trace adds the time, the process and the sizes, and the debug
 * string puts a notice in front.
 */
#include "call_trace.h"

#include <cstring>
#include <string_view>

#include "platform/platform.h"

namespace tekvo {
namespace {

// The notices of the status texts, as UTF-16, for the debug string.
constexpr std::u16string_view kDebugNoticeCannotOpen = u"\u6587\u4EF6\u6253\u5F00\u5931\u8D25\uFF01";
constexpr std::u16string_view kDebugNoticeNoAnswer = u"\u6570\u636E\u4E3A\u7A7A";
constexpr std::u16string_view kDebugNoticeTimedOut = u"\u7B49\u5F85\u8D85\u65F6";

// Returns the byte length of the argument at `index`, its NUL left out.
std::size_t argument_bytes(const platform::ToolArguments& arguments, std::size_t index) {
  if (arguments.narrow != nullptr) {
    const char* const argument = arguments.narrow[index];
    // An address below the limit is never read and counts as 0 bytes, as compose_tool_parameters
    // also leaves it at length 0.
    if (reinterpret_cast<std::uintptr_t>(argument) < platform::kLowestReadableArgument) return 0;
    return std::strlen(argument);
  }
  const char16_t* const argument = arguments.wide[index];
  if (reinterpret_cast<std::uintptr_t>(argument) < platform::kLowestReadableArgument) return 0;
  return std::char_traits<char16_t>::length(argument) * sizeof(char16_t);
}

// Writes `value` with at least `digits` digits, zeros in front.
void write_padded(LineWriter& out, unsigned value, unsigned digits) {
  char text[10];
  // Filling from the last digit back puts the zeros in front: 7 with three digits gives "007".
  // `digits` may be at most 10, the size of `text`.
  for (unsigned i = digits; i-- > 0;) {
    text[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.text({text, digits});
}

void write_time(LineWriter& out, const platform::UtcTime& time) {
  out.text("\"");
  write_padded(out, time.year, 4);
  out.text("-");
  write_padded(out, time.month, 2);
  out.text("-");
  write_padded(out, time.day, 2);
  out.text("T");
  write_padded(out, time.hour, 2);
  out.text(":");
  write_padded(out, time.minute, 2);
  out.text(":");
  write_padded(out, time.second, 2);
  out.text(".");
  write_padded(out, time.millisecond, 3);
  out.text("Z\"");
}

}  // namespace

std::size_t write_trace_line(const CallRecord& record, const CallTrace& trace,
                             char (&buffer)[kTraceLineRoom]) noexcept {
  LineWriter out(buffer, sizeof buffer);
  out.text("{\"time\": ");
  // Time and thread id are read while the line is written, so this has to run on the call's own
  // thread, after the call has its answer.
  write_time(out, platform::utc_time());
  out.text(", \"process\": ");
  out.number(platform::current_process_id());
  out.text(", \"thread\": ");
  out.number(platform::current_thread_id());
  out.text(", \"version\": ");
  out.quoted(TEKVO_VERSION);
  out.text(", \"bits\": ");
  out.number(std::uint64_t{sizeof(void*)} * 8);
  out.text(", \"operation\": ");
  out.quoted(trace.arguments.operation_word);
  out.text(", \"argument_bytes\": [");
  for (std::size_t i = 0; i < trace.arguments.count; ++i) {
    if (i > 0) out.text(", ");
    out.number(argument_bytes(trace.arguments, i));
  }
  out.text("], ");
  write_record_fields(out, record);
  out.text(", \"lock_ms\": ");
  out.number(trace.lock_ms);
  out.text(", \"tool_ms\": ");
  out.number(trace.tool_ms);
  out.text(", \"answer_bytes\": ");
  // The answer must be a NUL-terminated string, not null. A status text such as {"code": "-2"}
  // counts 14.
  out.number(std::strlen(trace.answer));
  out.text("}\n");
  return out.size();
}

void trace_call(const CallRecord& record, const CallTrace& trace) noexcept {
  char16_t name[platform::kTraceNameRoom];
  // Asking for the name first spares a call without a trace file the formatting.
  if (!platform::trace_file_name(name)) return;
  char line[kTraceLineRoom];
  const std::size_t size = write_trace_line(record, trace, line);
  platform::append_trace_line(name, line, size);
}

void send_debug_notice(const CallRecord& record) noexcept {
  const std::string_view status = cause_status(record.finding.cause);
  // Any status but "-2" and "-3" gets the timeout notice, "answer" and "none" included, so only
  // failed calls belong here.
  const std::u16string_view notice = status == "-2"   ? kDebugNoticeCannotOpen
                                     : status == "-3" ? kDebugNoticeNoAnswer
                                                      : kDebugNoticeTimedOut;
  char line[kCauseLineRoom];
  const std::size_t size = write_cause_line(record, line);
  // The 16 extra units hold the longest notice (7), the blank, the line feed and the NUL.
  char16_t text[kCauseLineRoom + 16];
  std::memcpy(text, notice.data(), notice.size() * sizeof(char16_t));
  std::size_t length = notice.size();
  text[length++] = u' ';
  for (std::size_t i = 0; i < size; ++i) text[length++] = static_cast<unsigned char>(line[i]);
  text[length++] = u'\n';
  text[length] = u'\0';
  platform::send_debug_string(text);
}

}  // namespace tekvo
