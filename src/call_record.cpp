#include "call_record.h"

#include <atomic>
#include <cstring>

#include "platform/platform.h"

namespace tekvo {
namespace {

#define TEKVO_CAUSE_NAME(name, status) #name,
constexpr std::string_view kCauseNames[] = {TEKVO_CAUSES(TEKVO_CAUSE_NAME)};
#undef TEKVO_CAUSE_NAME
#define TEKVO_CAUSE_STATUS(name, status) status,
constexpr std::string_view kCauseStatuses[] = {TEKVO_CAUSES(TEKVO_CAUSE_STATUS)};
#undef TEKVO_CAUSE_STATUS

// An ErrorCause is one row of a table from a system error to a cause.
struct ErrorCause {
  std::uint32_t system_error;
  Cause cause;
};

// The errors ShellExecuteExW gives when it cannot start the tool. Security
// software refuses a program with access denied, or with the virus errors
// (225, 226); a policy with 1260 or 4551. A file that is no program for this
// Windows gives 193 (not a program, or damaged), 216 (another machine's),
// 11, 191, 192 or 1392; a tool whose manifest asks for elevation gives 740,
// and 1223 when the prompt was declined.
constexpr ErrorCause kStartErrors[] = {
    {kErrorFileNotFound, Cause::tool_missing},
    {kErrorPathNotFound, Cause::tool_missing},
    {kErrorAccessDenied, Cause::tool_blocked},
    {225, Cause::tool_blocked},
    {226, Cause::tool_blocked},
    {1260, Cause::tool_blocked},
    {4551, Cause::tool_blocked},
    {11, Cause::tool_not_runnable},
    {191, Cause::tool_not_runnable},
    {192, Cause::tool_not_runnable},
    {193, Cause::tool_not_runnable},
    {216, Cause::tool_not_runnable},
    {1392, Cause::tool_not_runnable},
    {740, Cause::tool_needs_elevation},
    {1223, Cause::tool_needs_elevation},
    {kErrorFilenameTooLong, Cause::directory_too_long},
    {kErrorDirectoryName, Cause::directory_unreadable},
};

// The errors CreateFileW gives for the result file: none there (or no data
// folder), held by a writer that shares nothing, not a file on disk, or
// refused by its security.
constexpr ErrorCause kResultErrors[] = {
    {kErrorFileNotFound, Cause::result_missing},
    {kErrorPathNotFound, Cause::result_missing},
    {kErrorSharingViolation, Cause::result_held},
    {kErrorLockViolation, Cause::result_held},
    {kErrorBadFileType, Cause::result_not_a_file},
    {231, Cause::result_not_a_file},
    {kErrorAccessDenied, Cause::result_unreadable},
};

template <std::size_t size>
Cause cause_in(const ErrorCause (&table)[size], std::uint32_t system_error, Cause otherwise) {
  for (const ErrorCause& row : table) {
    if (row.system_error == system_error) return row.cause;
  }
  return otherwise;
}

// The table of records. `busy` guards every place: the copy of a record in
// or out is short and makes no system call, so a thread that finds it taken
// spins, and pauses only when the holder has been taken off its processor.
struct RecordPlace {
  std::uint32_t thread;
  std::uint32_t written;  // when, in the count of records written
  CallRecord record;
};
RecordPlace places[kRecordedThreads];
std::uint32_t records_written = 0;
std::atomic<bool> busy{false};

class TableHold {
 public:
  TableHold() noexcept {
    for (unsigned tries = 0; busy.exchange(true, std::memory_order_acquire); ++tries) {
      if (tries >= 1000) platform::pause_briefly();
    }
  }
  ~TableHold() { busy.store(false, std::memory_order_release); }
  TableHold(const TableHold&) = delete;
  TableHold& operator=(const TableHold&) = delete;
};

// Returns the place of the thread's record, or null. Thread id 0 is never a
// thread's, so a place never written is nobody's.
RecordPlace* place_of(std::uint32_t thread) {
  for (RecordPlace& place : places) {
    if (place.thread == thread && thread != 0) return &place;
  }
  return nullptr;
}

}  // namespace

std::string_view cause_name(Cause cause) noexcept { return kCauseNames[static_cast<std::size_t>(cause)]; }

std::string_view cause_status(Cause cause) noexcept { return kCauseStatuses[static_cast<std::size_t>(cause)]; }

Cause cause_of_start_error(std::uint32_t system_error) noexcept {
  return cause_in(kStartErrors, system_error, Cause::tool_not_started);
}

Cause cause_of_result_error(std::uint32_t system_error) noexcept {
  return cause_in(kResultErrors, system_error, Cause::result_unreadable);
}

Cause cause_of_directory_error(std::uint32_t system_error) noexcept {
  return system_error == kErrorFilenameTooLong ? Cause::directory_too_long : Cause::directory_unreadable;
}

void remember_call(std::uint32_t thread, const CallRecord& record) noexcept {
  const TableHold hold;
  RecordPlace* place = place_of(thread);
  if (place == nullptr) {
    // A place never written has the oldest mark of all.
    place = &places[0];
    for (RecordPlace& other : places) {
      if (other.thread == 0) {
        place = &other;
        break;
      }
      if (records_written - other.written > records_written - place->written) place = &other;
    }
    place->thread = thread;
  }
  place->written = records_written++;
  place->record.finding = record.finding;
  place->record.tool_ended_by_itself = record.tool_ended_by_itself;
  place->record.tool_exit_code = record.tool_exit_code;
  place->record.elapsed_ms = record.elapsed_ms;
  place->record.directory_length = record.directory_length;
  place->record.directory_cut = record.directory_cut;
  std::memcpy(place->record.directory, record.directory, record.directory_length * sizeof(char16_t));
}

void recall_call(std::uint32_t thread, CallRecord& record) noexcept {
  const TableHold hold;
  const RecordPlace* const place = place_of(thread);
  if (place == nullptr) {
    record.finding = {};
    record.tool_ended_by_itself = false;
    record.elapsed_ms = 0;
    record.directory_length = 0;
    record.directory_cut = false;
    return;
  }
  record.finding = place->record.finding;
  record.tool_ended_by_itself = place->record.tool_ended_by_itself;
  record.tool_exit_code = place->record.tool_exit_code;
  record.elapsed_ms = place->record.elapsed_ms;
  record.directory_length = place->record.directory_length;
  record.directory_cut = place->record.directory_cut;
  std::memcpy(record.directory, place->record.directory, place->record.directory_length * sizeof(char16_t));
}

void LineWriter::text(std::string_view text) noexcept {
  // One byte of the room stays for the NUL.
  const std::size_t fits = room_ - 1 - size_;
  const std::size_t count = text.size() <= fits ? text.size() : fits;
  std::memcpy(buffer_ + size_, text.data(), count);
  size_ += count;
  buffer_[size_] = '\0';
}

void LineWriter::number(std::uint64_t value) noexcept {
  char digits[20];
  std::size_t count = 0;
  do {
    digits[sizeof digits - 1 - count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  text({digits + sizeof digits - count, count});
}

void LineWriter::quoted(std::string_view ascii) noexcept {
  text("\"");
  text(ascii);
  text("\"");
}

void LineWriter::string(std::u16string_view units) noexcept {
  text("\"");
  for (const char16_t unit : units) {
    if (unit == u'"' || unit == u'\\') {
      const char escaped[] = {'\\', static_cast<char>(unit)};
      text({escaped, 2});
    } else if (unit >= 0x20 && unit < 0x7F) {
      const char plain = static_cast<char>(unit);
      text({&plain, 1});
    } else {
      const char escaped[] = {'\\',
                              'u',
                              "0123456789abcdef"[(unit >> 12) & 0xF],
                              "0123456789abcdef"[(unit >> 8) & 0xF],
                              "0123456789abcdef"[(unit >> 4) & 0xF],
                              "0123456789abcdef"[unit & 0xF]};
      text({escaped, sizeof escaped});
    }
  }
  text("\"");
}

void write_record_fields(LineWriter& out, const CallRecord& record) noexcept {
  out.text("\"status\": ");
  out.quoted(cause_status(record.finding.cause));
  out.text(", \"cause\": ");
  out.quoted(cause_name(record.finding.cause));
  if (record.finding.system_error != 0) {
    out.text(", \"system_error\": ");
    out.number(record.finding.system_error);
  }
  if (record.tool_ended_by_itself) {
    out.text(", \"tool_exit_code\": ");
    out.number(record.tool_exit_code);
  }
  if (record.finding.cause == Cause::none) return;
  out.text(", \"directory\": ");
  std::u16string_view directory(record.directory, record.directory_length);
  if (!record.directory_cut) {
    out.string(directory);
  } else {
    // The cut directory is written with "..." inside its quotes.
    char16_t units[kRecordedDirectoryUnits + 3];
    std::memcpy(units, directory.data(), directory.size() * sizeof(char16_t));
    units[directory.size()] = units[directory.size() + 1] = units[directory.size() + 2] = u'.';
    out.string({units, directory.size() + 3});
  }
  out.text(", \"elapsed_ms\": ");
  out.number(record.elapsed_ms);
}

std::size_t write_cause_line(const CallRecord& record, char (&buffer)[kCauseLineRoom]) noexcept {
  LineWriter out(buffer, sizeof buffer);
  out.text("{");
  write_record_fields(out, record);
  out.text("}");
  return out.size();
}

}  // namespace tekvo
