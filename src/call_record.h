// This part keeps the cause of each thread's last call: what the call found,
// in one word, with the system's error and the tool's exit code where there
// are any, so that a host that got a status text can ask why.
//
// The records lie in one fixed table in the library's own image, keyed by
// thread id: a call takes no heap block, no TLS slot and no handle for its
// record, and nothing of it outlives an unload. The table keeps the records
// of kRecordedThreads threads. A thread whose record is not in it yet takes
// a free place, or else the place of the record written longest ago: a host
// that calls from more threads than that may find that a thread's record
// has given way, and that thread then sees the record of a thread that made
// no call (status and cause "none"), until its next call. Thread ids are
// reused by the system once a thread has ended, so a new thread that has
// made no call yet may see the record an ended thread with its id left.
#ifndef TEKVO_CALL_RECORD_H
#define TEKVO_CALL_RECORD_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tekvo {

// Cause is what decided a call's answer. TEKVO_CAUSES lists each cause with
// the status text it goes with ("answer" for an answer line).
#define TEKVO_CAUSES(CAUSE)                       \
  CAUSE(none, "none")                             \
  CAUSE(answer, "answer")                         \
  CAUSE(tool_missing, "-2")                       \
  CAUSE(tool_blocked, "-2")                       \
  CAUSE(tool_not_runnable, "-2")                  \
  CAUSE(tool_needs_elevation, "-2")               \
  CAUSE(tool_not_started, "-2")                   \
  CAUSE(command_line_too_long, "-2")              \
  CAUSE(directory_unreadable, "-2")               \
  CAUSE(directory_too_long, "-2")                 \
  CAUSE(result_missing, "-2")                     \
  CAUSE(result_not_a_file, "-2")                  \
  CAUSE(result_held, "-2")                        \
  CAUSE(result_unreadable, "-2")                  \
  CAUSE(result_empty, "-3")                       \
  CAUSE(read_failed, "-3")                        \
  CAUSE(out_of_memory, "-3")                      \
  CAUSE(turn_wait_limit, "-4")                    \
  CAUSE(tool_wait_limit, "-4")                    \
  CAUSE(read_wait_limit, "-4")

#define TEKVO_CAUSE_ENUMERATOR(name, status) name,
enum class Cause : unsigned char { TEKVO_CAUSES(TEKVO_CAUSE_ENUMERATOR) };
#undef TEKVO_CAUSE_ENUMERATOR

// Returns the cause's word, as the record and the trace write it.
std::string_view cause_name(Cause cause) noexcept;
// Returns the status the cause goes with: "none", "answer", "-2", "-3", "-4".
std::string_view cause_status(Cause cause) noexcept;

// The system errors the causes are told by, in the numbering of Windows,
// which the record reports on every platform.
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorLockViolation = 33;
inline constexpr std::uint32_t kErrorFilenameTooLong = 206;
inline constexpr std::uint32_t kErrorBadFileType = 222;
inline constexpr std::uint32_t kErrorDirectoryName = 267;

// Returns the cause of a start of the tool that the system refused with
// `system_error`: the tool missing, blocked, not a program it can run,
// asking for elevation, or else not started.
Cause cause_of_start_error(std::uint32_t system_error) noexcept;

// Returns the cause of a result file that did not open with `system_error`.
Cause cause_of_result_error(std::uint32_t system_error) noexcept;

// Returns the cause of a directory that the tool cannot be started in, nor
// its result file found, with `system_error`: too long, or else unreadable.
Cause cause_of_directory_error(std::uint32_t system_error) noexcept;

// A CauseFinding is a cause with the system error that told it, where a
// system call failed (0 stands for none: no failure reports it).
struct CauseFinding {
  Cause cause = Cause::none;
  std::uint32_t system_error = 0;
};

// kRecordedDirectoryUnits is how much of the call's directory a record keeps:
// a longer directory is kept by its first units, and the record then writes
// "..." after them (no Windows name ends in a dot, so none is taken for
// that).
inline constexpr std::size_t kRecordedDirectoryUnits = 1024;

// A CallRecord is what the library keeps of a thread's last call.
struct CallRecord {
  CauseFinding finding;
  bool tool_ended_by_itself = false;
  std::uint32_t tool_exit_code = 0;
  std::uint32_t elapsed_ms = 0;
  std::size_t directory_length = 0;
  bool directory_cut = false;
  char16_t directory[kRecordedDirectoryUnits];
};

// kRecordedThreads is how many threads' records the table keeps at once.
inline constexpr std::size_t kRecordedThreads = 64;

// Keeps `record` as the last call of the thread `thread`.
void remember_call(std::uint32_t thread, const CallRecord& record) noexcept;

// Copies the last call of the thread `thread` into `record`; a thread
// without one gets the record of no call.
void recall_call(std::uint32_t thread, CallRecord& record) noexcept;

// kCauseLineRoom is room enough for any record's line and its NUL: every
// unit of the directory may take six bytes (\uXXXX).
inline constexpr std::size_t kCauseLineRoom = kRecordedDirectoryUnits * 6 + 256;

// A LineWriter writes JSON into a buffer its caller owns, as ASCII, always
// NUL-terminated; what does not fit is cut off (the rooms below fit every
// line).
class LineWriter {
 public:
  LineWriter(char* buffer, std::size_t room) noexcept : buffer_(buffer), room_(room) {}
  void text(std::string_view text) noexcept;
  void number(std::uint64_t value) noexcept;
  // Writes `units` within quotes: printable ASCII as it is, but for `"` and
  // `\`, which are escaped; every other unit as \uXXXX.
  void string(std::u16string_view units) noexcept;
  void quoted(std::string_view ascii) noexcept;
  std::size_t size() const noexcept { return size_; }

 private:
  char* buffer_;
  std::size_t room_;
  std::size_t size_ = 0;
};

// Writes the record's fields without the braces around them:
//   "status": "-2", "cause": "tool_missing", "system_error": 2,
//   "directory": "C:\\ERP\\bin", "elapsed_ms": 3
// ("system_error" only where a system call failed, "tool_exit_code" after
// "system_error" only where the tool ended by itself).
void write_record_fields(LineWriter& out, const CallRecord& record) noexcept;

// Writes the record as one line of JSON, its fields within braces, without a
// line end, followed by a NUL, into `buffer` of kCauseLineRoom bytes; returns
// its length.
std::size_t write_cause_line(const CallRecord& record, char (&buffer)[kCauseLineRoom]) noexcept;

}  // namespace tekvo

#endif
