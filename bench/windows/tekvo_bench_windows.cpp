// These benchmarks time the 32-bit Windows build under Wine, each against its
// baseline in the same run, the runs alternating:
//   collection     - the answer reader over files in the page cache, against
//                    ReadFile in large blocks + memchr, against std::ifstream
//                    + std::getline, and against the bare reads any reader
//                    must make; and the growth of the working set while one
//                    file is read, in a fresh process per file;
//   dll-collection - calls through tekvo_DLL.dll that find no tool and take
//                    the answer from a result file of many lines, against
//                    ReadFile in large blocks + memchr over the same file;
//   loading        - LoadLibrary and FreeLibrary of tekvo_DLL.dll, against a
//                    C DLL that does nothing and imports the same functions;
//   call           - a query through tekvo_DLL.dll against the same steps
//                    made directly, against the stand-in tool;
//   composition    - arguments that can never fit a command line, refused,
//                    against one length-only code-page conversion of each,
//                    and the longest parameters that fit, composed, against
//                    the calls of the call part (which it runs for them);
//   cause          - the record of a call's cause and its trace line, each
//                    against the calls of the call part;
//   deadline       - a call through tekvo_DLL.dll with a wait limit whose
//                    result file takes far longer to read than the limit: its
//                    time and the growth of its working set and commit
//                    charge, in a fresh process per call.
//
//   tekvo_bench_windows --dir DIRECTORY [--smoke] [--runs N] [--calls N] [--loads N]
//                       [--only collection|dll-collection|loading|call|composition|cause|deadline]
//                       [--case NAME]
// Runs in the directory that holds tekvo_DLL.dll, tekvo_same_imports.dll and
// tekvo_exp_cmd.exe.
// DIRECTORY (a Windows path) receives the result files; the caller deletes
// it. --smoke uses tiny sizes and few calls and only checks that everything
// works. Otherwise the exit status is 1 when a verdict fails. --case NAME
// keeps, of the collection and dll-collection parts, only the file NAME.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "baselines.h"
#include "call_record.h"
#include "call_trace.h"
#include "collect_result.h"
#include "collection_cases.h"
#include "comparison.h"
#include "composition_cases.h"
#include "platform/platform.h"
#include "platform/platform.windows.h"
#include "verdicts.h"

namespace tekvo::bench {
namespace {

double now() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / frequency;
}

// Returns the seconds per repeat of `work`, over `repeats` repeats.
double seconds(const std::function<void()>& work, int repeats) {
  const double start = now();
  for (int i = 0; i < repeats; ++i) work();
  return (now() - start) / repeats;
}

// Keeps a result from being optimised away.
volatile std::size_t sink;

HANDLE open_for_reading(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Returns the library's answer for the file at `path`, as library_answer_of
// gives it.
std::size_t library_answer(const std::string& path, AnswerCheck check) {
  const HANDLE handle = open_for_reading(path);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  return library_answer_of(reinterpret_cast<platform::Handle>(handle), check);
}

// Reads into `buffer` with ReadFile; returns the bytes read, 0 at the end or
// on failure.
std::size_t read_some(HANDLE handle, char* buffer, std::size_t capacity) {
  DWORD got = 0;
  const auto request = static_cast<DWORD>(std::min<std::size_t>(capacity, MAXDWORD));
  return ReadFile(handle, buffer, request, &got, nullptr) ? got : 0;
}

std::size_t read_memchr_baseline(const std::string& path) {
  const HANDLE handle = open_for_reading(path);
  const std::size_t lines = count_lines_in_blocks(
      [handle](char* buffer, std::size_t capacity) { return read_some(handle, buffer, capacity); });
  CloseHandle(handle);
  return lines;
}

std::size_t first_read_baseline(const std::string& path) {
  const HANDLE handle = open_for_reading(path);
  const std::size_t got =
      first_read([handle](char* buffer, std::size_t capacity) { return read_some(handle, buffer, capacity); });
  CloseHandle(handle);
  return got;
}

std::size_t read_into_block_baseline(const std::string& path) {
  const HANDLE handle = open_for_reading(path);
  LARGE_INTEGER size{};
  GetFileSizeEx(handle, &size);
  const auto bytes = static_cast<std::size_t>(size.QuadPart) + 1;
  char* block = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, bytes));
  const std::size_t filled = read_into_block(
      block, bytes, [handle](char* buffer, std::size_t capacity) { return read_some(handle, buffer, capacity); });
  CloseHandle(handle);
  HeapFree(GetProcessHeap(), 0, block);
  return filled;
}

// Returns the working set of this process: now, and at its peak.
PROCESS_MEMORY_COUNTERS memory_counters() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters;
}

// The benchmark's own paths and names are ANSI strings; these convert them
// for the calls that take wide ones.
std::string narrow(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::wstring widen(const std::string& text) {
  const int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), size);
  out.resize(std::wcslen(out.c_str()));
  return out;
}

// Runs this program again with `arguments` in a fresh process whose standard
// output the returned stream reads. The command is wide, so that a program
// path that the ANSI code page cannot spell (a checkout in a folder with
// Chinese in its name) still starts.
std::FILE* start_self(const std::wstring& self, const std::string& directory, const std::wstring& arguments,
                      bool smoke) {
  // The shell drops the outermost quotes of the command: hence the extra pair.
  const std::wstring command = L"\"\"" + self + L"\" --dir \"" + widen(directory) + L"\" " + arguments +
                               (smoke ? L" --smoke" : L"") + L"\"";
  return _wpopen(command.c_str(), L"r");
}

// Runs `--peak-memory CASE` in a fresh process; returns by how many bytes its
// working set grew while it read the file, -1 when it failed or found the
// wrong answer. (A Wine process starts with tens of MiB of its own.)
double working_set_growth(const std::wstring& self, const std::string& directory, const std::string& name,
                          bool smoke) {
  std::FILE* child = start_self(self, directory, L"--peak-memory " + widen(name), smoke);
  if (child == nullptr) return -1;
  double bytes = -1;
  if (std::fscanf(child, "%lf", &bytes) != 1) bytes = -1;
  return _pclose(child) == 0 ? bytes : -1;
}

std::vector<Verdict> collection_memory(const std::wstring& self, const std::string& directory,
                                       const std::vector<CollectionCase>& cases, bool smoke) {
  std::vector<Verdict> verdicts;
  for (const CollectionCase& c : cases) {
    const double growth = working_set_growth(self, directory, c.name, smoke);
    const double line = static_cast<double>(c.longest_line());
    const double bound = (c.one_line() ? 1.25 * line : 2 * line) + 8 * kMiB;
    char detail[96];
    std::snprintf(detail, sizeof detail, "longest line %.2f MiB%s", line / kMiB, growth < 0 ? ", FAILED" : "");
    verdicts.push_back({std::string(c.name) + ": working set growth MiB", growth < 0 ? HUGE_VAL : growth / kMiB,
                        bound / kMiB, detail});
  }
  return verdicts;
}

std::size_t library_presence(const std::string& path) { return library_answer(path, AnswerCheck::presence); }

// Reader pairs the timings a reader goes into with the reader. The readers
// of one case are the library, the bare read it is held to or compared with
// most closely, then the others.
using Reader = std::pair<std::vector<double> ReaderTimings::*, std::size_t (*)(const std::string&)>;
std::vector<Reader> readers(const CollectionCase& c) {
  std::vector<Reader> order{{&ReaderTimings::library, library_presence}};
  if (c.one_line()) order.push_back({&ReaderTimings::fresh_block, read_into_block_baseline});
  if (c.starts_empty()) order.push_back({&ReaderTimings::first_read, first_read_baseline});
  order.push_back({&ReaderTimings::blocks_memchr, read_memchr_baseline});
  order.push_back({&ReaderTimings::getline, getline_baseline});
  return order;
}

std::vector<Verdict> collection_speed(const std::string& directory, const std::vector<CollectionCase>& cases,
                                      bool smoke, int runs) {
  std::vector<Verdict> verdicts;
  for (const CollectionCase& c : cases) {
    const std::string path = case_path(directory, c);
    // Each run repeats often enough to cover a few hundred MiB; the answer
    // rule stops a file that starts with an empty line at once.
    const std::uint64_t bytes = c.starts_empty() ? kMiB : c.size();
    const int repeats = smoke ? 4 : static_cast<int>(std::max<std::uint64_t>(1, 256 * kMiB / bytes));
    ReaderTimings t;
    for (int r = 0; r < runs; ++r) {
      for (const auto& [runs_of, read] : in_turn(r, readers(c))) {
        (t.*runs_of).push_back(seconds([&, read = read] { sink = read(path); }, repeats));
      }
    }
    for (Verdict& v : collection_verdicts(c, t, kWineHost)) verdicts.push_back(std::move(v));
  }
  return verdicts;
}

// The calls through the DLL that read a case's file run in a working
// directory of the case's own, and the file is that directory's result file.
std::string dll_case_directory(const std::string& directory, const CollectionCase& c) {
  return directory + "/" + c.name;
}
std::string dll_case_file(const std::string& directory, const CollectionCase& c) {
  return dll_case_directory(directory, c) + "/data/temp.log";
}

bool ensure_dll_case_file(const std::string& directory, const CollectionCase& c) {
  const std::string working_directory = dll_case_directory(directory, c);
  const auto made = [](const std::string& path) {
    return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
  };
  return made(working_directory) && made(working_directory + "/data") &&
         ensure_case_file(dll_case_file(directory, c), c);
}

using Query2 = char*(__cdecl*)(const char*, const char*);

// Returns get_nsrjbxx of tekvo_DLL.dll, which is loaded into `library` as a
// host loads it; null, with nothing loaded, when either is not there.
Query2 load_get_nsrjbxx(HMODULE& library) {
  library = LoadLibraryW(L"tekvo_DLL.dll");
  if (library == nullptr) return nullptr;
  const auto query = reinterpret_cast<Query2>(reinterpret_cast<void*>(GetProcAddress(library, "get_nsrjbxx")));
  if (query == nullptr) {
    FreeLibrary(library);
    library = nullptr;
  }
  return query;
}

constexpr char kFirstArgument[] = "91110000600037341L";
constexpr char kSecondArgument[] = "2026";

// This part times calls through tekvo_DLL.dll as a host makes them, each in a
// working directory without the tool whose data\temp.log is the case's file:
// the shell fails to start the tool, and the DLL takes the answer from the
// file. Their baseline is a ReadFile+memchr pass over the same file. This host
// holds the file open without delete sharing, so that the DLL's deletion fails
// and every call reads the same file; each answer must be the file's last
// line, which shows that the DLL read the file to its end.
std::vector<Verdict> dll_collection_speed(const std::string& directory, const std::vector<CollectionCase>& cases,
                                          int runs, bool& all_right) {
  HMODULE library = nullptr;
  const Query2 query = load_get_nsrjbxx(library);
  if (query == nullptr) {
    all_right = false;
    return {};
  }
  wchar_t own_directory[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, own_directory);
  std::vector<Verdict> verdicts;
  for (const CollectionCase& c : cases) {
    std::string expected = case_line(c, true);
    expected.pop_back();
    const std::string file = dll_case_file(directory, c);
    const HANDLE held = open_for_reading(file);
    if (held == INVALID_HANDLE_VALUE || !SetCurrentDirectoryA(dll_case_directory(directory, c).c_str())) {
      all_right = false;
      if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
      continue;
    }
    Timings t;
    const std::vector<std::pair<std::vector<double>*, std::function<void()>>> subjects{
        {&t.subject,
         [&] {
           char* const answer = query(kFirstArgument, kSecondArgument);
           all_right = all_right && expected == answer;
           HeapFree(GetProcessHeap(), 0, answer);
         }},
        {&t.baseline, [&] { sink = read_memchr_baseline(file); }},
    };
    for (int r = 0; r < runs; ++r) {
      for (const auto& [runs_of, work] : in_turn(r, subjects)) runs_of->push_back(seconds(work, 1));
    }
    SetCurrentDirectoryW(own_directory);
    CloseHandle(held);
    verdicts.push_back(dll_collection_verdict(c, t));
  }
  FreeLibrary(library);
  return verdicts;
}

// Makes one LoadLibrary and FreeLibrary of `dll`, found beside this program;
// returns false when either fails.
bool load_and_unload(const wchar_t* dll) {
  const HMODULE module = LoadLibraryW(dll);
  return module != nullptr && FreeLibrary(module) != 0;
}

// Returns the verdict on the median of per-cycle times, the two DLLs
// alternating; no other module of this process holds either of them.
Verdict loading_speed(int loads, bool& all_right) {
  Timings timings;
  for (int i = 0; i < loads; ++i) {
    bool loaded = true;
    timings.subject.push_back(seconds([&] { loaded = load_and_unload(L"tekvo_DLL.dll"); }, 1));
    all_right = all_right && loaded;
    timings.baseline.push_back(seconds([&] { loaded = load_and_unload(L"tekvo_same_imports.dll"); }, 1));
    all_right = all_right && loaded;
  }
  return ratio_verdict("loading: tekvo_DLL.dll / a C DLL of the same imports, per load and unload", timings,
                       kLoadingBound);
}

constexpr char kAnswer[] = R"({"operation": "get_nsrjbxx", "arguments": ["91110000600037341L", "2026"]})";

// Makes the steps of one call directly, with the DLL's start record but
// without its working directory's lock: it starts the tool, makes the three
// priority calls, waits, and opens, reads and deletes the result file.
// Returns whether the file held the answer.
bool reference_call() {
  wchar_t directory[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, directory);
  const std::wstring tool = std::wstring(directory) + L"\\tekvo_exp_cmd.exe";
  SHELLEXECUTEINFOW start =
      platform::export_tool_start_record(tool.c_str(), directory, L"get_nsrjbxx 91110000600037341L 2026");
  if (!ShellExecuteExW(&start) || start.hProcess == nullptr) return false;
  SetPriorityClass(start.hProcess, IDLE_PRIORITY_CLASS);
  SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  WaitForSingleObject(start.hProcess, INFINITE);
  CloseHandle(start.hProcess);
  const std::wstring result_file = std::wstring(directory) + L"\\data\\temp.log";
  const HANDLE file = platform::open_as_result_file(result_file.c_str());
  char buffer[4096];
  DWORD got = 0;
  const bool read = file != INVALID_HANDLE_VALUE && ReadFile(file, buffer, sizeof buffer, &got, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  DeleteFileW(result_file.c_str());
  return read && got >= sizeof kAnswer - 1 && std::memcmp(buffer, kAnswer, sizeof kAnswer - 1) == 0;
}

bool library_call(Query2 query) {
  char* answer = query(kFirstArgument, kSecondArgument);
  const bool right = std::strcmp(answer, kAnswer) == 0;
  HeapFree(GetProcessHeap(), 0, answer);
  return right;
}

// Returns the verdict on the ratio of the medians of per-call times, taken so
// that a slow start of Wine now and then does not decide. The times of the
// calls through the DLL go to `library_calls` too.
Verdict one_call_speed(int calls, bool& all_right, std::vector<double>& library_calls) {
  HMODULE library = nullptr;
  const Query2 query = load_get_nsrjbxx(library);
  if (query == nullptr) {
    all_right = false;
    return {"one call: tekvo_DLL.dll / direct calls", HUGE_VAL, kOneCallBound, "cannot load tekvo_DLL.dll"};
  }
  Timings timings;
  for (int i = 0; i < calls; ++i) {
    bool right = true;
    timings.subject.push_back(seconds([&] { right = library_call(query); }, 1));
    all_right = all_right && right;
    timings.baseline.push_back(seconds([&] { right = reference_call(); }, 1));
    all_right = all_right && right;
  }
  FreeLibrary(library);
  library_calls = timings.subject;
  return ratio_verdict("one call: tekvo_DLL.dll / direct calls, median per call", timings, kOneCallBound);
}

// Times refusing each argument that can never fit against one length-only
// pass of the code-page conversion over it, and composing the longest
// parameters that fit against the calls of the one-call part.
std::vector<Verdict> composition_speed(bool smoke, int runs, const std::vector<double>& calls, bool& all_right) {
  std::vector<Verdict> verdicts;
  for (const RefusalCase& c : refusal_cases(smoke)) {
    Timings timings;
    const std::vector<std::pair<std::vector<double>*, std::function<void()>>> order{
        {&timings.subject,
         [&] { all_right = refuses(c.argument, platform::kThreadAnsiCodePage) && all_right; }},
        // The pass runs over the argument as a host hands it over, to its NUL.
        {&timings.baseline,
         [&] { sink = static_cast<std::size_t>(MultiByteToWideChar(CP_THREAD_ACP, 0, c.argument.c_str(), -1, nullptr, 0)); }}};
    for (int r = 0; r < runs; ++r) {
      for (const auto& [runs_of, work] : in_turn(r, order)) runs_of->push_back(seconds(work, smoke ? 2 : 5));
    }
    verdicts.push_back(refusal_verdict(c.name, timings));
  }
  const CodePage& code_page = platform::kThreadAnsiCodePage;
  const std::vector<std::string> longest = longest_fitting_arguments(code_page);
  std::size_t units = 0;
  all_right = all_right && composes(longest, kParametersRoom, code_page, units);
  std::vector<double> composing;
  std::vector<double> conversion;
  std::vector<char16_t> room(kCommandLineLimit + 1);
  const std::vector<std::pair<std::vector<double>*, std::function<void()>>> order{
      {&composing, [&] { sink = composes(longest, kParametersRoom, code_page, units) ? 1 : 0; }},
      {&conversion, [&] { sink = convert_arguments(longest, code_page, room); }}};
  for (int r = 0; r < runs; ++r) {
    for (const auto& [runs_of, work] : in_turn(r, order)) runs_of->push_back(seconds(work, 200));
  }
  for (Verdict& v : longest_parameters_verdicts(units, composing, conversion, calls)) verdicts.push_back(std::move(v));
  return verdicts;
}

// Times what the cause adds to a call, through the core the DLL is built
// of: the record (the call's directory copied in and the record kept in the
// table) and the trace line (the environment read, the line written, and
// the file opened, appended to and closed), each against the calls of the
// call part. The trace goes to a file in `directory`, deleted at the end.
std::vector<Verdict> cause_speed(const std::string& directory, int runs, const std::vector<double>& calls) {
  wchar_t own_directory[MAX_PATH];
  const std::size_t length = GetCurrentDirectoryW(MAX_PATH, own_directory);
  CallRecord record;
  record.finding = {Cause::answer};
  const char* const arguments[] = {kFirstArgument, kSecondArgument};
  const platform::ToolArguments tool_arguments = {"get_nsrjbxx", 2, arguments, nullptr};
  const CallTrace trace = {tool_arguments, 0, 60, kAnswer};
  const std::string trace_file = directory + "/bench_trace.log";
  std::vector<double> recording;
  std::vector<double> tracing;
  const std::vector<std::pair<std::vector<double>*, std::function<void()>>> order{
      {&recording,
       [&] {
         std::memcpy(record.directory, own_directory, length * sizeof(wchar_t));
         record.directory_length = length;
         remember_call(GetCurrentThreadId(), record);
       }},
      {&tracing, [&] {
         SetEnvironmentVariableA("TEKVO_DLL_TRACE", trace_file.c_str());
         trace_call(record, trace);
         SetEnvironmentVariableA("TEKVO_DLL_TRACE", nullptr);
       }}};
  for (int r = 0; r < runs; ++r) {
    for (const auto& [runs_of, work] : in_turn(r, order)) runs_of->push_back(seconds(work, 100));
  }
  DeleteFileA(trace_file.c_str());
  return cause_verdicts(recording, tracing, calls);
}

// Makes the call of the deadline case through tekvo_DLL.dll, loaded with its
// standard output in NUL (the parent reads the figures from this process's),
// in a working directory of its own under `directory` whose result file it
// writes first; prints its seconds and how far the peak working set, or the
// peak commit charge, rose above what it was before it. Returns 0 when the call answered -4 and
// deleted the file.
int deadline_call(const std::string& directory, bool smoke) {
  const DeadlineCase c = deadline_case(smoke);
  const std::string working = directory + "/deadline";
  const std::string file = working + "/data/temp.log";
  CreateDirectoryA(working.c_str(), nullptr);
  CreateDirectoryA((working + "/data").c_str(), nullptr);
  const HANDLE written = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                     nullptr);
  DWORD count = 0;
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(c.file_size);
  const bool made = written != INVALID_HANDLE_VALUE &&
                    WriteFile(written, kDeadlineFirstLine, sizeof kDeadlineFirstLine - 1, &count, nullptr) &&
                    SetFilePointerEx(written, end, nullptr, FILE_BEGIN) && SetEndOfFile(written);
  if (written != INVALID_HANDLE_VALUE) CloseHandle(written);
  const HANDLE null = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  0, nullptr);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, null);
  HMODULE library = nullptr;
  const Query2 query = load_get_nsrjbxx(library);
  SetStdHandle(STD_OUTPUT_HANDLE, output);
  if (!made || query == nullptr || !SetCurrentDirectoryA(working.c_str())) return 1;
  using SetWaitLimit = unsigned long(__cdecl*)(unsigned long);
  const auto set_wait_limit =
      reinterpret_cast<SetWaitLimit>(reinterpret_cast<void*>(GetProcAddress(library, "tekvo_set_wait_limit")));
  set_wait_limit(c.limit_milliseconds);
  // Memory that the call committed but never touched would not show in the
  // working set: the commit charge is held to the bound too.
  const PROCESS_MEMORY_COUNTERS before = memory_counters();
  const double start = now();
  char* const answer = query(kFirstArgument, kSecondArgument);
  const double took = now() - start;
  const PROCESS_MEMORY_COUNTERS after = memory_counters();
  const double growth = static_cast<double>(std::max(after.PeakWorkingSetSize - before.WorkingSetSize,
                                                     after.PeakPagefileUsage - before.PagefileUsage));
  const bool right = std::strcmp(answer, R"({"code": "-4"})") == 0 &&
                     GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES;
  HeapFree(GetProcessHeap(), 0, answer);
  FreeLibrary(library);
  if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
  std::printf("%.6f %.0f\n", took, growth);
  return right ? 0 : 1;
}

// Runs the deadline case's call in `runs` fresh processes and returns its
// verdicts; `all_right` turns false when a call did not answer -4.
std::vector<Verdict> deadline_speed_and_memory(const std::wstring& self, const std::string& directory, bool smoke,
                                               int runs, bool& all_right) {
  std::vector<double> seconds;
  double largest_growth = 0;
  for (int r = 0; r < runs; ++r) {
    std::FILE* child = start_self(self, directory, L"--deadline-call", smoke);
    double took = 0;
    double growth = 0;
    const bool read = child != nullptr && std::fscanf(child, "%lf %lf", &took, &growth) == 2;
    if (child == nullptr || _pclose(child) != 0 || !read) {
      std::fprintf(stderr, "tekvo_bench_windows: the deadline call did not answer -4\n");
      all_right = false;
      largest_growth = -1;
      continue;
    }
    seconds.push_back(took);
    if (largest_growth >= 0) largest_growth = std::max(largest_growth, growth);
  }
  return deadline_verdicts(deadline_case(smoke), seconds, largest_growth, "peak working set or commit charge");
}

struct Options {
  std::string directory;
  std::string peak_memory_case;
  bool deadline_call = false;
  bool smoke = false;
  int runs = 0;
  int calls = 0;
  int loads = 0;
  std::string only;  // one part alone; all when empty
  std::string only_case;  // one file of the collection parts alone; all when empty
  bool runs_part(const char* part) const { return only.empty() || only == part; }
  std::vector<CollectionCase> kept(std::vector<CollectionCase> cases) const {
    if (!only_case.empty()) {
      cases.erase(std::remove_if(cases.begin(), cases.end(),
                                 [this](const CollectionCase& c) { return c.name != only_case; }),
                  cases.end());
    }
    return cases;
  }
};

Options parse_options(int argc, wchar_t** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::wstring a = argv[i];
    if (a == L"--dir" && i + 1 < argc) {
      options.directory = narrow(argv[++i]);
    } else if (a == L"--peak-memory" && i + 1 < argc) {
      options.peak_memory_case = narrow(argv[++i]);
    } else if (a == L"--runs" && i + 1 < argc) {
      options.runs = _wtoi(argv[++i]);
    } else if (a == L"--calls" && i + 1 < argc) {
      options.calls = _wtoi(argv[++i]);
    } else if (a == L"--loads" && i + 1 < argc) {
      options.loads = _wtoi(argv[++i]);
    } else if (a == L"--only" && i + 1 < argc) {
      options.only = narrow(argv[++i]);
    } else if (a == L"--deadline-call") {
      options.deadline_call = true;
    } else if (a == L"--case" && i + 1 < argc) {
      options.only_case = narrow(argv[++i]);
    } else if (a == L"--smoke") {
      options.smoke = true;
    }
  }
  if (options.runs <= 0) options.runs = options.smoke ? 2 : 11;
  if (options.calls <= 0) options.calls = options.smoke ? 3 : 50;
  if (options.loads <= 0) options.loads = options.smoke ? 5 : 500;
  return options;
}

int run(int argc, wchar_t** argv) {
  const Options options = parse_options(argc, argv);
  if (options.directory.empty()) {
    std::fprintf(stderr,
                 "usage: tekvo_bench_windows --dir DIRECTORY [--smoke] [--runs N] [--calls N] [--loads N] "
                 "[--only PART] [--case NAME]\n");
    return 2;
  }
  if (options.deadline_call) return deadline_call(options.directory, options.smoke);
  const std::vector<CollectionCase> cases = collection_cases(options.smoke);

  if (!options.peak_memory_case.empty()) {
    for (const CollectionCase& c : cases) {
      if (c.name != options.peak_memory_case) continue;
      const SIZE_T before = memory_counters().WorkingSetSize;
      if (library_answer(case_path(options.directory, c), AnswerCheck::length) != c.answer_length()) return 1;
      std::printf("%.0f\n", static_cast<double>(memory_counters().PeakWorkingSetSize - before));
      return 0;
    }
    return 2;
  }

  bool all_right = true;
  std::vector<Verdict> speed;
  std::vector<Verdict> memory;
  if (options.runs_part("collection")) {
    const std::vector<CollectionCase> collected = options.kept(cases);
    for (const CollectionCase& c : collected) {
      if (!ensure_case_file(case_path(options.directory, c), c)) {
        std::fprintf(stderr, "tekvo_bench_windows: cannot write %s\n", case_path(options.directory, c).c_str());
        return 1;
      }
    }
    speed = collection_speed(options.directory, collected, options.smoke, options.runs);
    memory = collection_memory(argv[0], options.directory, collected, options.smoke);
  }
  if (options.runs_part("dll-collection")) {
    const std::vector<CollectionCase> dll_cases = options.kept(dll_collection_cases(options.smoke));
    for (const CollectionCase& c : dll_cases) {
      if (!ensure_dll_case_file(options.directory, c)) {
        std::fprintf(stderr, "tekvo_bench_windows: cannot write %s\n", dll_case_file(options.directory, c).c_str());
        return 1;
      }
    }
    for (Verdict& v : dll_collection_speed(options.directory, dll_cases, options.runs, all_right))
      speed.push_back(std::move(v));
  }
  if (options.runs_part("loading")) speed.push_back(loading_speed(options.loads, all_right));
  // The composition part is held against the calls of the call part.
  std::vector<double> calls;
  if (options.runs_part("call") || options.runs_part("composition") || options.runs_part("cause")) {
    Verdict call = one_call_speed(options.calls, all_right, calls);
    if (options.runs_part("call")) speed.push_back(std::move(call));
  }
  if (options.runs_part("composition")) {
    for (Verdict& v : composition_speed(options.smoke, options.runs, calls, all_right)) speed.push_back(std::move(v));
  }
  if (options.runs_part("cause")) {
    for (Verdict& v : cause_speed(options.directory, options.runs, calls)) speed.push_back(std::move(v));
  }

  std::vector<Verdict> deadline;
  if (options.runs_part("deadline"))
    deadline = deadline_speed_and_memory(argv[0], options.directory, options.smoke, options.smoke ? 1 : 5, all_right);

  bool passed = print_verdicts("Wine: working set growth of one collection", memory, !options.smoke);
  passed = print_verdicts("Wine: time ratios (medians)", speed, !options.smoke) && passed;
  passed = print_verdicts("Wine: a call past its deadline", deadline, !options.smoke) && passed;
  for (const Verdict& v : memory) all_right = all_right && v.value != HUGE_VAL;
  if (!all_right) {
    std::fprintf(stderr, "tekvo_bench_windows: a call gave a wrong answer, or a DLL did not load\n");
    return 1;
  }
  return options.smoke || passed ? 0 : 1;
}

}  // namespace
}  // namespace tekvo::bench

int wmain(int argc, wchar_t** argv) { return tekvo::bench::run(argc, argv); }
