// These tests make each cause of a call happen through the real DLL under
// Wine, where Wine can make it, and read it back three ways: from
// tekvo_last_cause, from the trace file that TEKVO_DLL_TRACE names, and as the
// debug string a debug-output viewer gets, through a reader of the
// DBWIN_BUFFER protocol in this program. Where Wine cannot make a cause
// happen, the DLL's import of the failing system call is pointed at a stand-in
// that fails with the error a Windows would give.
//
// Run as `--trace-writer THREADS CALLS` it is a host process that traces
// CALLS calls from each of THREADS threads, for the test of one trace written
// by several processes at once.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "result_file_cases.h"
#include "start_process.h"
#include "windows_test_support.h"

namespace fs = std::filesystem;

namespace tekvo::test {
namespace {

// --- The debug-string reader -------------------------------------------------

// A DebugStringReader takes what every process sends with OutputDebugString,
// as DebugView does: it owns the DBWIN_BUFFER mapping (the sender's process
// id, then the text) and its two events, tells senders that the buffer is
// free and waits for them to fill it. It keeps the texts of this process.
class DebugStringReader {
 public:
  DebugStringReader() {
    mutex_ = CreateMutexW(nullptr, FALSE, L"DBWinMutex");
    buffer_ready_ = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
    data_ready_ = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferSize, L"DBWIN_BUFFER");
    view_ = static_cast<const char*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, kBufferSize));
    reader_ = std::thread([this] { read(); });
  }
  ~DebugStringReader() {
    stopping_ = true;
    SetEvent(data_ready_);
    reader_.join();
    UnmapViewOfFile(view_);
    for (const HANDLE handle : {mapping_, data_ready_, buffer_ready_, mutex_}) CloseHandle(handle);
  }
  DebugStringReader(const DebugStringReader&) = delete;
  DebugStringReader& operator=(const DebugStringReader&) = delete;

  bool ready() const { return view_ != nullptr; }

  // Returns the texts that came since the last take. A sender fills the buffer
  // before its call returns, so what a call sent is there when it has
  // returned; the reader is given a moment to take it out.
  std::vector<std::string> take() {
    std::unique_lock<std::mutex> hold(lock_);
    // The texts reach the reader before the call returns; a generous bound
    // covers the reader's own turn on the processor.
    arrived_.wait_for(hold, std::chrono::milliseconds(500), [this] { return !texts_.empty(); });
    std::vector<std::string> taken;
    taken.swap(texts_);
    return taken;
  }

 private:
  static constexpr DWORD kBufferSize = 4096;

  void read() {
    const DWORD self = GetCurrentProcessId();
    for (;;) {
      SetEvent(buffer_ready_);
      if (WaitForSingleObject(data_ready_, INFINITE) != WAIT_OBJECT_0 || stopping_) return;
      DWORD sender = 0;
      std::memcpy(&sender, view_, sizeof sender);
      if (sender != self) continue;
      const char* const text = view_ + sizeof sender;
      std::lock_guard<std::mutex> hold(lock_);
      texts_.emplace_back(text, strnlen(text, kBufferSize - sizeof sender));
      arrived_.notify_all();
    }
  }

  HANDLE mutex_ = nullptr;
  HANDLE buffer_ready_ = nullptr;
  HANDLE data_ready_ = nullptr;
  HANDLE mapping_ = nullptr;
  const char* view_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<std::string> texts_;
  std::thread reader_;
};

DebugStringReader* debug_strings = nullptr;

// --- Calls and what they leave -----------------------------------------------

using CauseExport = char*(__cdecl*)();

std::string last_cause() {
  const auto export_function = reinterpret_cast<CauseExport>(export_address("tekvo_last_cause"));
  return take_answer(export_function());
}

using WaitLimitExport = unsigned long(__cdecl*)(unsigned long);

void set_wait_limit(unsigned long milliseconds) {
  reinterpret_cast<WaitLimitExport>(export_address("tekvo_set_wait_limit"))(milliseconds);
}

// A Trace is the trace file of a test, named in TEKVO_DLL_TRACE for its
// lifetime.
class Trace {
 public:
  Trace() : path_(fs::temp_directory_path() / ("tekvo_trace_" + std::to_string(GetCurrentProcessId()) + ".log")) {
    remove();
    SetEnvironmentVariableW(L"TEKVO_DLL_TRACE", path_.c_str());
  }
  ~Trace() {
    SetEnvironmentVariableW(L"TEKVO_DLL_TRACE", nullptr);
    remove();
  }
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  const fs::path& path() const { return path_; }
  fs::path older() const { return fs::path(path_.wstring() + L".1"); }
  std::vector<std::string> lines() const {
    std::ifstream file(path_, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

 private:
  void remove() const {
    std::error_code ignored;
    fs::remove(path_, ignored);
    fs::remove(older(), ignored);
  }
  fs::path path_;
};

// A trace line as the DLL writes it, field by field: every line of a trace
// must match it whole, which also makes it valid JSON.
const std::regex& trace_line_pattern() {
  static const std::regex pattern(
      R"x(\{"time": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z", "process": \d+, "thread": \d+, )x"
      R"x("version": "\d+\.\d+\.\d+", "bits": (32|64), "operation": "[a-z_]+", "argument_bytes": \[(\d+(, \d+)*)?\], )x"
      R"x("status": "(answer|-2|-3|-4)", "cause": "[a-z_]+"(, "system_error": \d+)?(, "tool_exit_code": \d+)?, )x"
      R"x("directory": "(\\["\\]|\\u[0-9a-f]{4}|[ !#-\[\]-~])*", "elapsed_ms": \d+, "lock_ms": \d+, "tool_ms": \d+, )x"
      R"x("answer_bytes": \d+\})x");
  return pattern;
}

std::optional<unsigned long> number_field(const std::string& line, const std::string& name) {
  std::smatch match;
  if (!std::regex_search(line, match, std::regex("\"" + name + "\": ([0-9]+)"))) return std::nullopt;
  return std::stoul(match[1]);
}

std::string text_field(const std::string& line, const std::string& name) {
  std::smatch match;
  if (!std::regex_search(line, match, std::regex("\"" + name + "\": \"([^\"]*)\""))) return {};
  return match[1];
}

// Returns the notice of `status` as the debug-output viewer gets it: in the
// ANSI code page of the system, from the notice's GBK bytes.
std::string debug_notice(const std::string& status) {
  const std::string gbk = status == "-2"   ? kOpenFailedNotice
                          : status == "-3" ? std::string("\xCA\xFD\xBE\xDD\xCE\xAA\xBF\xD5\r\n")
                                           : std::string("\xB5\xC8\xB4\xFD\xB3\xAC\xCA\xB1\r\n");
  wchar_t wide[32];
  const int units = MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()) - 2, wide, 32);
  char ansi[64];
  const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, units, ansi, sizeof ansi, nullptr, nullptr);
  return std::string(ansi, bytes);
}

// An Observed call is what one call left: its answer, its record, its trace
// line and the debug strings it sent.
struct Observed {
  std::string answer;
  std::string cause_line;
  std::string trace_line;
  std::vector<std::string> debug_strings;
};

Observed observe(const std::function<char*()>& call) {
  Trace trace;
  debug_strings->take();
  Observed observed;
  observed.answer = take_answer(call());
  observed.cause_line = last_cause();
  observed.debug_strings = debug_strings->take();
  const std::vector<std::string> lines = trace.lines();
  EXPECT_EQ(lines.size(), 1u);
  if (!lines.empty()) observed.trace_line = lines.back();
  take_notices();
  return observed;
}

Observed observe_call(const std::vector<const char*>& arguments = {"x"}) {
  return observe([&] { return call_export("get_nsrjbxx_ukey", arguments); });
}

// Checks that the three agree: the trace line holds the record's fields and
// is a whole trace line; a call that failed sent its notice and the record
// as one debug string, and one that answered sent none.
void expect_told_alike(const Observed& observed) {
  const std::string& line = observed.cause_line;
  ASSERT_GE(line.size(), 2u);
  EXPECT_TRUE(std::regex_match(observed.trace_line, trace_line_pattern())) << observed.trace_line;
  EXPECT_NE(observed.trace_line.find(", " + line.substr(1, line.size() - 2) + ", \"lock_ms\""), std::string::npos)
      << observed.trace_line << "\nshould hold\n" << line;
  const std::string status = text_field(line, "status");
  if (status == "answer") {
    EXPECT_TRUE(observed.debug_strings.empty());
  } else {
    EXPECT_EQ(observed.debug_strings, std::vector<std::string>{debug_notice(status) + " " + line + "\n"});
  }
}

void expect_cause(const Observed& observed, const std::string& status, const std::string& cause,
                  std::optional<unsigned long> system_error, std::optional<unsigned long> tool_exit_code) {
  SCOPED_TRACE(observed.cause_line);
  EXPECT_EQ(text_field(observed.cause_line, "status"), status);
  EXPECT_EQ(text_field(observed.cause_line, "cause"), cause);
  EXPECT_EQ(number_field(observed.cause_line, "system_error"), system_error);
  EXPECT_EQ(number_field(observed.cause_line, "tool_exit_code"), tool_exit_code);
  expect_told_alike(observed);
}

// Returns the bytes of the program of that name beside this one.
std::string program_bytes(const wchar_t* name) {
  std::ifstream file(binary_directory() / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void write_tool(const WindowsWorkingDirectory& directory, const std::string& bytes) {
  std::ofstream(directory.path() / L"tekvo_exp_cmd.exe", std::ios::binary) << bytes;
}

// Holds `path` open without sharing for its lifetime.
std::shared_ptr<void> hold_without_sharing(const fs::path& path) {
  const HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(holder, INVALID_HANDLE_VALUE);
  return std::shared_ptr<void>(holder, [](void* handle) { CloseHandle(handle); });
}

// --- The causes Wine makes happen ----------------------------------------------

// A CauseCase sets up a directory, calls in it, and names the record the call
// must leave; `prepare` may hand back what must be held during the call.
struct CauseCase {
  const char* name;
  std::function<std::shared_ptr<void>(const WindowsWorkingDirectory&)> prepare;
  std::vector<std::string> arguments;
  const char* status;
  const char* cause;
  std::optional<unsigned long> system_error;
  std::optional<unsigned long> tool_exit_code;
  unsigned long wait_limit = 0;
};

std::shared_ptr<void> stand_in_with(const WindowsWorkingDirectory& directory, const std::string& answers) {
  directory.install_stand_in();
  directory.write_answers_file(answers);
  return nullptr;
}

const std::vector<CauseCase>& cause_cases() {
  static const std::vector<CauseCase> cases = {
      {"answer", [](const WindowsWorkingDirectory& d) { return stand_in_with(d, ""); }, {"x"}, "answer", "answer",
       std::nullopt, 0},
      {"answer_with_exit_code", [](const WindowsWorkingDirectory& d) { return stand_in_with(d, "* exit 3\n"); }, {"x"},
       "answer", "answer", std::nullopt, 3},
      {"tool_missing", [](const WindowsWorkingDirectory&) { return nullptr; }, {"x"}, "-2", "tool_missing", 2,
       std::nullopt},
      {"tool_not_a_program",
       [](const WindowsWorkingDirectory& d) {
         write_tool(d, "this is no program\r\n");
         return nullptr;
       },
       {"x"}, "-2", "tool_not_runnable", 193, std::nullopt},
      {"tool_cut_short",
       [](const WindowsWorkingDirectory& d) {
         write_tool(d, program_bytes(L"tekvo_tool_asInvoker.exe").substr(0, 1024));
         return nullptr;
       },
       {"x"}, "-2", "tool_not_runnable", 193, std::nullopt},
      {"command_line_too_long", [](const WindowsWorkingDirectory& d) { return stand_in_with(d, ""); },
       {std::string(40000, 'a')}, "-2", "command_line_too_long", std::nullopt, std::nullopt},
      {"result_missing",
       [](const WindowsWorkingDirectory& d) {
         fs::create_directories(d.path() / L"data");
         return stand_in_with(d, "* no-file\n* exit 4\n");
       },
       {"x"}, "-2", "result_missing", 2, 4},
      {"result_missing_and_no_data_folder",
       [](const WindowsWorkingDirectory& d) {
         stand_in_with(d, "* no-file\n");
         std::error_code ignored;
         fs::remove_all(d.path() / L"data", ignored);
         return nullptr;
       },
       {"x"}, "-2", "result_missing", 3, 0},
      {"result_a_directory",
       [](const WindowsWorkingDirectory& d) {
         stand_in_with(d, "* no-file\n");
         fs::create_directories(d.path() / L"data" / L"temp.log");
         return nullptr;
       },
       {"x"}, "-2", "result_not_a_file", 222, 0},
      {"result_held_without_sharing",
       [](const WindowsWorkingDirectory& d) {
         stand_in_with(d, "* no-file\n");
         d.write_result_file("held\r\n");
         return hold_without_sharing(d.path() / L"data" / L"temp.log");
       },
       {"x"}, "-2", "result_held", 32, 0},
      {"result_empty", [](const WindowsWorkingDirectory& d) { return stand_in_with(d, "* answer \n"); }, {"x"}, "-3",
       "result_empty", std::nullopt, 0},
      {"result_without_an_answer_line",
       [](const WindowsWorkingDirectory& d) { return stand_in_with(d, "* answer \\r\\nlate\\r\\n\n"); }, {"x"}, "-3",
       "result_empty", std::nullopt, 0},
      {"tool_wait_limit", [](const WindowsWorkingDirectory& d) { return stand_in_with(d, "* delay 20000\n"); }, {"x"},
       "-4", "tool_wait_limit", std::nullopt, std::nullopt, 500},
      {"read_wait_limit",
       [](const WindowsWorkingDirectory& d) {
         // No tool: the start fails, and the file of 64 GB of NULs after its
         // first line is read until the limit.
         d.write_result_file("A\r\n");
         d.extend_result_file(std::uint64_t{64} << 30);
         return nullptr;
       },
       {"x"}, "-4", "read_wait_limit", std::nullopt, std::nullopt, 1000},
  };
  return cases;
}

class Causes : public testing::TestWithParam<CauseCase> {};

TEST_P(Causes, TheRecordTheTraceAndTheDebugStringTellTheCause) {
  const CauseCase& c = GetParam();
  WindowsWorkingDirectory directory;
  const std::shared_ptr<void> held = c.prepare(directory);
  std::vector<const char*> arguments;
  for (const std::string& argument : c.arguments) arguments.push_back(argument.c_str());
  set_wait_limit(c.wait_limit);
  const Observed observed = observe_call(arguments);
  set_wait_limit(0);
  expect_cause(observed, c.status, c.cause, c.system_error, c.tool_exit_code);
}

INSTANTIATE_TEST_SUITE_P(Wine, Causes, testing::ValuesIn(cause_cases()),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// A requireAdministrator tool asks for elevation on Windows (740); Wine 8
// starts it as it is, and this tool writes no result file.
TEST(CausesOfTheTool, AToolThatAsksForElevation) {
  WindowsWorkingDirectory directory;
  directory.install_tool(L"tekvo_tool_requireAdministrator.exe");
  const Observed observed = observe_call();
  const std::string cause = text_field(observed.cause_line, "cause");
  if (cause == "tool_needs_elevation") {
    expect_cause(observed, "-2", "tool_needs_elevation", 740, std::nullopt);
  } else {
    std::printf("this Windows starts a tool that asks for elevation: %s\n", observed.cause_line.c_str());
    expect_cause(observed, "-2", "result_missing", 3, 0);
  }
}

// A program for another machine than the host's (here, a header that says
// ARM) is refused as such.
TEST(CausesOfTheTool, AToolForAnotherMachine) {
  WindowsWorkingDirectory directory;
  std::string bytes = program_bytes(L"tekvo_tool_asInvoker.exe");
  std::uint32_t header = 0;
  std::memcpy(&header, bytes.data() + 0x3C, sizeof header);
  const std::uint16_t arm = 0x01C4;
  std::memcpy(&bytes[header + 4], &arm, sizeof arm);
  write_tool(directory, bytes);
  const Observed observed = observe_call();
  SCOPED_TRACE(observed.cause_line);
  EXPECT_EQ(text_field(observed.cause_line, "cause"), "tool_not_runnable");
  const std::set<unsigned long> refusals = {193, 216};
  EXPECT_EQ(refusals.count(number_field(observed.cause_line, "system_error").value_or(0)), 1u);
  expect_told_alike(observed);
}

// Removes the empty directory `directory` with the Unix rmdir under Wine,
// and waits until it is gone (Wine's handle of a Unix process does not wait
// for its end). Returns false elsewhere.
bool remove_from_unix_side(const fs::path& directory) {
  const std::string unix_path = unix_path_of(directory);
  return !unix_path.empty() && run_unix_program(L"Z:\\bin\\rmdir", {unix_path}, [&] {
    return GetFileAttributesW(directory.c_str()) == INVALID_FILE_ATTRIBUTES;
  });
}

// A host's current directory that has been removed: neither the tool nor the
// result file can be found in it, and the record says why.
TEST(CausesOfTheDirectory, ARemovedCurrentDirectory) {
  WindowsWorkingDirectory base;
  const fs::path gone = base.path() / L"gone";
  fs::create_directories(gone);
  ASSERT_TRUE(SetCurrentDirectoryW(gone.c_str()));
  // Wine refuses to remove a current directory (32); its Unix side does not.
  if (!RemoveDirectoryW(gone.c_str()) && !remove_from_unix_side(gone)) {
    SetCurrentDirectoryW(base.path().c_str());
    GTEST_SKIP() << "this Windows removes no current directory";
  }
  const Observed observed = observe_call();
  SetCurrentDirectoryW(base.path().c_str());
  SCOPED_TRACE(observed.cause_line);
  EXPECT_EQ(text_field(observed.cause_line, "cause"), "directory_unreadable");
  EXPECT_NE(number_field(observed.cause_line, "system_error").value_or(0), 0u);
  expect_told_alike(observed);
}

// A call whose turn does not come within the limit: another thread's call in
// the same directory holds it with a tool that takes its time.
TEST(CausesOfTheWait, ATurnThatDoesNotComeInTime) {
  WindowsWorkingDirectory directory;
  stand_in_with(directory, "* delay 3000\n");
  std::string first_answer;
  std::thread first([&] { first_answer = take_answer(call_export("get_nsrjbxx_ukey", {"first"})); });
  // The first call takes the directory's turn well before this one begins.
  Sleep(1000);
  set_wait_limit(300);
  const Observed observed = observe_call();
  set_wait_limit(0);
  first.join();
  expect_cause(observed, "-4", "turn_wait_limit", std::nullopt, std::nullopt);
  EXPECT_NE(first_answer.find("first"), std::string::npos);
}

// --- The causes only a stand-in for a system call makes ------------------------

DWORD start_error = 0;
BOOL WINAPI refused_start(SHELLEXECUTEINFOW*) {
  SetLastError(start_error);
  return FALSE;
}

// Each error ShellExecuteExW gives, with the cause it must make: security
// software (225, 226), a policy (1260, 4551), elevation (740, 1223), ...
TEST(StartErrors, EachErrorOfTheStartGivesItsCause) {
  const struct {
    DWORD error;
    const char* cause;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, "tool_missing"},
      {ERROR_PATH_NOT_FOUND, "tool_missing"},
      {ERROR_ACCESS_DENIED, "tool_blocked"},
      {225, "tool_blocked"},
      {226, "tool_blocked"},
      {1260, "tool_blocked"},
      {4551, "tool_blocked"},
      {ERROR_BAD_FORMAT, "tool_not_runnable"},
      {191, "tool_not_runnable"},
      {192, "tool_not_runnable"},
      {ERROR_BAD_EXE_FORMAT, "tool_not_runnable"},
      {ERROR_EXE_MACHINE_TYPE_MISMATCH, "tool_not_runnable"},
      {1392, "tool_not_runnable"},
      {740, "tool_needs_elevation"},
      {ERROR_CANCELLED, "tool_needs_elevation"},
      {ERROR_FILENAME_EXCED_RANGE, "directory_too_long"},
      {ERROR_DIRECTORY, "directory_unreadable"},
      {ERROR_NOT_ENOUGH_MEMORY, "tool_not_started"},
      {ERROR_NO_ASSOCIATION, "tool_not_started"},
  };
  WindowsWorkingDirectory directory;
  directory.install_stand_in();
  const ImportHook hook("SHELL32.dll", "ShellExecuteExW", reinterpret_cast<void*>(&refused_start));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    start_error = c.error;
    expect_cause(observe_call(), "-2", c.cause, c.error, std::nullopt);
  }
}

// A start refused while a result file from before lies there: the call
// answers from it, and the record says so.
TEST(StartErrors, AnAnswerLeftFromBeforeIsAnAnswer) {
  WindowsWorkingDirectory directory;
  directory.write_result_file("left\r\n");
  const Observed observed = observe_call();
  EXPECT_EQ(observed.answer, "left");
  expect_cause(observed, "answer", "answer", std::nullopt, std::nullopt);
}

BOOL WINAPI failed_read(HANDLE, void*, DWORD, DWORD*, OVERLAPPED*) {
  SetLastError(ERROR_IO_DEVICE);
  return FALSE;
}

TEST(ReadingErrors, AReadThatFailsGivesItsError) {
  WindowsWorkingDirectory directory;
  directory.write_result_file("never read\r\n");
  const ImportHook hook("KERNEL32.dll", "ReadFile", reinterpret_cast<void*>(&failed_read));
  expect_cause(observe_call(), "-3", "read_failed", ERROR_IO_DEVICE, std::nullopt);
}

// Blocks of a megabyte or more cannot be had: the answer line of 2 MiB finds
// no room.
constexpr SIZE_T kRefusedBlock = SIZE_T{1} << 20;
LPVOID WINAPI scarce_allocate(HANDLE heap, DWORD flags, SIZE_T size) {
  return size >= kRefusedBlock ? nullptr : HeapAlloc(heap, flags, size);
}
LPVOID WINAPI scarce_resize(HANDLE heap, DWORD flags, LPVOID block, SIZE_T size) {
  return size >= kRefusedBlock ? nullptr : HeapReAlloc(heap, flags, block, size);
}

TEST(ReadingErrors, NoMemoryForTheAnswerLine) {
  WindowsWorkingDirectory directory;
  directory.write_result_file(std::string(2 << 20, 'a') + "\r\n");
  const ImportHook allocate("KERNEL32.dll", "HeapAlloc", reinterpret_cast<void*>(&scarce_allocate));
  const ImportHook resize("KERNEL32.dll", "HeapReAlloc", reinterpret_cast<void*>(&scarce_resize));
  expect_cause(observe_call(), "-3", "out_of_memory", std::nullopt, std::nullopt);
}

// --- The record ------------------------------------------------------------------

TEST(Record, AThreadWithoutACallHasTheRecordOfNone) {
  std::string cause;
  std::thread fresh([&] { cause = last_cause(); });
  fresh.join();
  EXPECT_EQ(cause, R"({"status": "none", "cause": "none"})");
}

TEST(Record, EachThreadSeesItsOwnLastCall) {
  WindowsWorkingDirectory answering(u"_answering");
  answering.install_stand_in();
  WindowsWorkingDirectory empty(u"_empty");
  SetCurrentDirectoryW(answering.path().c_str());
  take_answer(call_export("get_nsrjbxx_ukey", {"x"}));
  std::string other;
  std::thread thread([&] {
    SetCurrentDirectoryW(empty.path().c_str());
    take_answer(call_export("get_nsrjbxx_ukey", {"x"}));
    other = last_cause();
  });
  thread.join();
  take_notices();
  EXPECT_EQ(text_field(last_cause(), "cause"), "answer");
  EXPECT_EQ(text_field(other, "cause"), "tool_missing");
  SetCurrentDirectoryW(empty.path().c_str());
}

TEST(Record, TheStdcallTwinGivesTheSameLine) {
  WindowsWorkingDirectory directory;
  take_answer(call_export("get_nsrjbxx_ukey", {"x"}));
  take_notices();
  const auto twin = reinterpret_cast<CauseExport>(export_address("tekvo_last_cause_stdcall"));
  EXPECT_EQ(take_answer(twin()), last_cause());
}

TEST(Record, ANonAsciiDirectoryIsWrittenInEscapes) {
  WindowsWorkingDirectory directory(u"_\u5DE5\u4F5C \u76EE\u5F55");
  const Observed observed = observe_call();
  EXPECT_NE(observed.cause_line.find("_\\u5de5\\u4f5c \\u76ee\\u5f55\", "), std::string::npos) << observed.cause_line;
  for (const char c : observed.cause_line) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  expect_told_alike(observed);
}

// --- The trace ---------------------------------------------------------------------

TEST(TraceFile, HoldsTheLengthsOfTheArgumentsAndTheAnswerNeverTheirBytes) {
  WindowsWorkingDirectory directory;
  directory.install_stand_in();
  directory.write_answers_file("* answer {\"secret\": \"reply\"}\\r\\n\n");
  const Observed observed =
      observe([] { return call_export("get_nsrzsxx_ukey", {"argument-one", "\xD6\xD0", nullptr}); });
  EXPECT_EQ(observed.answer, R"({"secret": "reply"})");
  EXPECT_NE(observed.trace_line.find(R"("operation": "get_nsrzsxx_ukey", "argument_bytes": [12, 2, 0])"),
            std::string::npos)
      << observed.trace_line;
  EXPECT_EQ(number_field(observed.trace_line, "answer_bytes"), 19u);
  EXPECT_EQ(observed.trace_line.find("argument-one"), std::string::npos);
  EXPECT_EQ(observed.trace_line.find("secret"), std::string::npos);
  EXPECT_EQ(number_field(observed.trace_line, "bits"), sizeof(void*) * 8);
  EXPECT_EQ(number_field(observed.trace_line, "process"), GetCurrentProcessId());
  EXPECT_EQ(number_field(observed.trace_line, "thread"), GetCurrentThreadId());
}

// A trace that cannot be written (its folder missing, a directory in its
// place, held by a reader that shares nothing) changes no answer.
TEST(TraceFile, ATraceThatCannotBeWrittenChangesNoAnswer) {
  WindowsWorkingDirectory directory;
  directory.install_stand_in();
  fs::create_directories(directory.path() / L"a directory");
  std::ofstream(directory.path() / L"held.log") << "";
  const std::shared_ptr<void> held = hold_without_sharing(directory.path() / L"held.log");
  for (const wchar_t* name : {L"no such folder\\trace.log", L"a directory", L"held.log"}) {
    SCOPED_TRACE(fs::path(name).string());
    SetEnvironmentVariableW(L"TEKVO_DLL_TRACE", (directory.path() / name).c_str());
    const std::string answer = take_answer(call_export("get_nsrjbxx_ukey", {"x"}));
    SetEnvironmentVariableW(L"TEKVO_DLL_TRACE", nullptr);
    EXPECT_NE(answer.find("get_nsrjbxx_ukey"), std::string::npos) << answer;
    EXPECT_EQ(text_field(last_cause(), "cause"), "answer");
  }
  EXPECT_EQ(fs::file_size(directory.path() / L"held.log"), 0u);
}

// At its bound the trace becomes its older generation and a new one begins.
TEST(TraceFile, AtItsBoundTheTraceBecomesTheOlderGeneration) {
  WindowsWorkingDirectory directory;
  directory.install_stand_in();
  Trace trace;
  constexpr std::uint64_t kBound = std::uint64_t{16} << 20;
  {
    std::ofstream(trace.older()) << "the generation before\n";
    const HANDLE file = CreateFileW(trace.path().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size{};
    size.QuadPart = static_cast<LONGLONG>(kBound) - 10;
    SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
  }
  take_answer(call_export("get_nsrjbxx_ukey", {"x"}));
  EXPECT_EQ(fs::file_size(trace.older()), kBound - 10);
  const std::vector<std::string> lines = trace.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], trace_line_pattern())) << lines[0];
}

// Three hosts of eight threads each trace into one file at once: every call
// gives one whole line.
TEST(TraceFile, ManyThreadsOfManyProcessesGiveOneWholeLineEachCall) {
  constexpr int kProcesses = 3;
  constexpr int kThreads = 8;
  constexpr int kCalls = 10;
  Trace trace;
  WindowsWorkingDirectory base;
  std::vector<std::unique_ptr<Process>> hosts;
  for (int i = 0; i < kProcesses; ++i) {
    // Each host calls in a directory of its own, so that the three write at
    // once.
    const fs::path directory = base.path() / ("host" + std::to_string(i));
    fs::create_directories(directory);
    fs::copy_file(binary_directory() / L"tekvo_exp_cmd.exe", directory / L"tekvo_exp_cmd.exe");
    hosts.push_back(std::make_unique<Process>(ProcessStart{
        this_program(), L"--trace-writer " + std::to_wstring(kThreads) + L" " + std::to_wstring(kCalls), directory}));
  }
  for (const auto& host : hosts) EXPECT_EQ(host->wait(), 0u);
  const std::vector<std::string> lines = trace.lines();
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kProcesses * kThreads * kCalls));
  std::set<std::pair<unsigned long, unsigned long>> callers;
  std::set<unsigned long> processes;
  for (const std::string& line : lines) {
    ASSERT_TRUE(std::regex_match(line, trace_line_pattern())) << line;
    EXPECT_EQ(text_field(line, "cause"), "answer") << line;
    processes.insert(*number_field(line, "process"));
    callers.insert({*number_field(line, "process"), *number_field(line, "thread")});
  }
  EXPECT_EQ(processes.size(), static_cast<std::size_t>(kProcesses));
  EXPECT_EQ(callers.size(), static_cast<std::size_t>(kProcesses * kThreads));
}

int write_trace(int threads, int calls) {
  load_library_capturing_notices();
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < threads; ++t) {
    callers.emplace_back([&] {
      for (int c = 0; c < calls; ++c) {
        if (take_answer(call_export("get_nsrjbxx_ukey", {"x"})).find("get_nsrjbxx_ukey") == std::string::npos) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  return wrong == 0 ? 0 : 1;
}

}  // namespace
}  // namespace tekvo::test

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--trace-writer") {
    return tekvo::test::write_trace(std::stoi(argv[2]), std::stoi(argv[3]));
  }
  testing::InitGoogleTest(&argc, argv);
  // The reader is there before the DLL sends its first string.
  tekvo::test::DebugStringReader reader;
  if (!reader.ready()) {
    std::fprintf(stderr, "no DBWIN_BUFFER mapping could be made\n");
    return 1;
  }
  tekvo::test::debug_strings = &reader;
  tekvo::test::load_library_capturing_notices();
  return RUN_ALL_TESTS();
}
