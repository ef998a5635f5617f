// These tests hold the record of a call's cause: the line it is written as,
// the table of threads' records, and the system errors each cause is told
// by.
#include "call_record.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "call_trace.h"

namespace tekvo {
namespace {

CallRecord record_of(Cause cause, std::u16string_view directory, std::uint32_t system_error = 0) {
  CallRecord record;
  record.finding = {cause, system_error};
  record.elapsed_ms = 7;
  record.directory_length = directory.size() < kRecordedDirectoryUnits ? directory.size() : kRecordedDirectoryUnits;
  record.directory_cut = directory.size() > kRecordedDirectoryUnits;
  std::memcpy(record.directory, directory.data(), record.directory_length * sizeof(char16_t));
  return record;
}

std::string line_of(const CallRecord& record) {
  char line[kCauseLineRoom];
  const std::size_t size = write_cause_line(record, line);
  EXPECT_EQ(std::strlen(line), size);
  return {line, size};
}

TEST(CauseLine, EachFieldInItsPlace) {
  CallRecord record = record_of(Cause::result_missing, u"C:\\ERP\\bin", 2);
  record.tool_ended_by_itself = true;
  record.tool_exit_code = 4;
  EXPECT_EQ(line_of(record),
            R"({"status": "-2", "cause": "result_missing", "system_error": 2, "tool_exit_code": 4, )"
            R"("directory": "C:\\ERP\\bin", "elapsed_ms": 7})");
  EXPECT_EQ(line_of(record_of(Cause::turn_wait_limit, u"D:\\")),
            R"({"status": "-4", "cause": "turn_wait_limit", "directory": "D:\\", "elapsed_ms": 7})");
  EXPECT_EQ(line_of(CallRecord{}), R"({"status": "none", "cause": "none"})");
}

// Everything but printable ASCII is written as \uXXXX of its UTF-16 unit,
// each unit of a surrogate pair on its own, so the line is pure ASCII.
TEST(CauseLine, TheDirectoryIsWrittenInAscii) {
  const std::u16string directory = u"C:\\\u5DE5\u4F5C \"q\"\t\x7F\U0001F600";
  EXPECT_EQ(line_of(record_of(Cause::answer, directory)),
            R"({"status": "answer", "cause": "answer", )"
            R"("directory": "C:\\\u5de5\u4f5c \"q\"\u0009\u007f\ud83d\ude00", "elapsed_ms": 7})");
}

TEST(CauseLine, ALongDirectoryIsCutAndMarked) {
  const std::u16string directory(kRecordedDirectoryUnits + 500, u'\u00E9');
  const std::string line = line_of(record_of(Cause::answer, directory));
  std::string expected_directory;
  for (std::size_t i = 0; i < kRecordedDirectoryUnits; ++i) expected_directory += "\\u00e9";
  EXPECT_NE(line.find("\"directory\": \"" + expected_directory + "...\", "), std::string::npos);
  EXPECT_LT(line.size(), kCauseLineRoom);
}

std::string recalled(std::uint32_t thread) {
  CallRecord record;
  recall_call(thread, record);
  return line_of(record);
}

// The table keeps the last call of each of kRecordedThreads threads; one more
// thread takes the place of the record written longest ago.
TEST(RecordTable, KeepsEachThreadsLastCallAndGivesWayToTheOldest) {
  constexpr std::uint32_t kFirstThread = 0xF0000000;
  const auto directory_of = [](std::uint32_t thread) { return u"T" + std::u16string(1, char16_t(u'A' + thread % 26)); };
  for (std::uint32_t i = 0; i < kRecordedThreads; ++i) {
    remember_call(kFirstThread + i, record_of(Cause::tool_missing, directory_of(i), 2));
  }
  // A thread's second call replaces its first.
  remember_call(kFirstThread + 1, record_of(Cause::answer, directory_of(1)));
  for (std::uint32_t i = 0; i < kRecordedThreads; ++i) {
    EXPECT_EQ(recalled(kFirstThread + i),
              line_of(record_of(i == 1 ? Cause::answer : Cause::tool_missing, directory_of(i), i == 1 ? 0 : 2)));
  }
  remember_call(kFirstThread + kRecordedThreads, record_of(Cause::result_empty, u"new"));
  EXPECT_EQ(recalled(kFirstThread), R"({"status": "none", "cause": "none"})");
  EXPECT_EQ(recalled(kFirstThread + kRecordedThreads), line_of(record_of(Cause::result_empty, u"new")));
  for (std::uint32_t i = 1; i < kRecordedThreads; ++i) EXPECT_NE(recalled(kFirstThread + i), recalled(kFirstThread));
}

// Threads that write and read their records at once each read back a whole
// record of their own, never one mixed with another's.
TEST(RecordTable, RecordsWrittenAtOnceStayWhole) {
  constexpr std::uint32_t kFirstThread = 0xE0000000;
  std::atomic<int> torn{0};
  std::vector<std::thread> threads;
  for (std::uint32_t t = 0; t < 16; ++t) {
    threads.emplace_back([t, &torn] {
      const std::u16string directory(100 + t * 50, char16_t(u'a' + t));
      const CallRecord mine = record_of(Cause::result_held, directory, 32 + t);
      const std::string expected = line_of(mine);
      for (int i = 0; i < 2000; ++i) {
        remember_call(kFirstThread + t, mine);
        if (recalled(kFirstThread + t) != expected) ++torn;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(torn, 0);
}

// The errors ShellExecuteExW and CreateFileW give, each with its cause.
TEST(SystemErrors, EachErrorHasItsCause) {
  const struct {
    Cause (*cause_of)(std::uint32_t) noexcept;
    std::uint32_t error;
    Cause cause;
  } cases[] = {
      {cause_of_start_error, 2, Cause::tool_missing},          {cause_of_start_error, 3, Cause::tool_missing},
      {cause_of_start_error, 5, Cause::tool_blocked},          {cause_of_start_error, 225, Cause::tool_blocked},
      {cause_of_start_error, 226, Cause::tool_blocked},        {cause_of_start_error, 1260, Cause::tool_blocked},
      {cause_of_start_error, 4551, Cause::tool_blocked},       {cause_of_start_error, 193, Cause::tool_not_runnable},
      {cause_of_start_error, 216, Cause::tool_not_runnable},   {cause_of_start_error, 11, Cause::tool_not_runnable},
      {cause_of_start_error, 740, Cause::tool_needs_elevation}, {cause_of_start_error, 1223, Cause::tool_needs_elevation},
      {cause_of_start_error, 206, Cause::directory_too_long},  {cause_of_start_error, 267, Cause::directory_unreadable},
      {cause_of_start_error, 8, Cause::tool_not_started},      {cause_of_start_error, 0, Cause::tool_not_started},
      {cause_of_result_error, 2, Cause::result_missing},       {cause_of_result_error, 3, Cause::result_missing},
      {cause_of_result_error, 32, Cause::result_held},         {cause_of_result_error, 33, Cause::result_held},
      {cause_of_result_error, 222, Cause::result_not_a_file},  {cause_of_result_error, 231, Cause::result_not_a_file},
      {cause_of_result_error, 5, Cause::result_unreadable},    {cause_of_result_error, 1920, Cause::result_unreadable},
      {cause_of_directory_error, 206, Cause::directory_too_long},
      {cause_of_directory_error, 2, Cause::directory_unreadable},
      {cause_of_directory_error, 3, Cause::directory_unreadable},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cause_name(c.cause_of(c.error)), cause_name(c.cause)) << c.error;
  }
}

// A trace line holds the record's fields between the argument lengths and the
// times, the byte length of each argument (an empty one for a null or low
// pointer) and of the answer, and nothing of their bytes.
TEST(TraceLine, HoldsTheLengthsNeverTheBytes) {
  const char* const narrow[] = {"secret argument", nullptr, reinterpret_cast<const char*>(0x100), "\xD6\xD0"};
  const platform::ToolArguments arguments = {"get_fpjcxx", 4, narrow, nullptr};
  const CallRecord record = record_of(Cause::answer, u"C:\\ERP");
  char line[kTraceLineRoom];
  const std::size_t size = write_trace_line(record, CallTrace{arguments, 3, 40, "{\"answer\": 1}"}, line);
  const std::string text(line, size);
  const std::string fields = line_of(record);
  EXPECT_TRUE(std::regex_match(
      text, std::regex(R"x(\{"time": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z", "process": \d+, "thread": \d+, )x"
                       R"x("version": "\d+\.\d+\.\d+", "bits": (32|64), "operation": "get_fpjcxx", )x"
                       R"x("argument_bytes": \[15, 0, 0, 2\], "status": "answer", .*, "lock_ms": 3, "tool_ms": 40, )x"
                       R"x("answer_bytes": 13\}\n)x")))
      << text;
  EXPECT_NE(text.find(fields.substr(1, fields.size() - 2)), std::string::npos) << text;
  EXPECT_EQ(text.find("secret"), std::string::npos);
  const char16_t* const wide[] = {u"\u5DE5x"};
  const platform::ToolArguments wide_arguments = {"get_nsrjbxx_ukey", 1, nullptr, wide};
  const std::size_t wide_size = write_trace_line(record, CallTrace{wide_arguments, 0, 0, ""}, line);
  EXPECT_NE(std::string(line, wide_size).find("\"argument_bytes\": [4], "), std::string::npos);
}

}  // namespace
}  // namespace tekvo
