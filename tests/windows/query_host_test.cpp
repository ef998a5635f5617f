// These tests run tekvo_query.exe, the command-line host: its calls against
// the stand-in tool, with and without a wait limit, --check over working
// directories set up right and wrong, and --explain over the result-file
// cases that the DLL's own tests use.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "answers_file.h"
#include "program_file_cases.h"
#include "start_process.h"
#include "read_file.h"
#include "result_file_cases.h"
#include "windows_test_support.h"

namespace tekvo::test {
namespace {

namespace fs = std::filesystem;

struct HostRun {
  unsigned long exit_code = kNotStarted;
  std::string output;
  std::string errors;
};

HANDLE inheritable_file(const fs::path& path) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
}

// OutputTo tells where the host's standard output goes.
enum class OutputTo { file, pipe };

// The runs below leave these files in the working directory.
const wchar_t* const kHostOutputFile = L"host_output.txt";
const wchar_t* const kHostErrorsFile = L"host_errors.txt";

fs::path query_host() { return binary_directory() / L"tekvo_query.exe"; }

// Runs `host` with `arguments` (already quoted) in `run_in`, by default in
// `directory`, which takes its output files.
HostRun run_query_host(const WindowsWorkingDirectory& directory, const std::wstring& arguments,
                       OutputTo output_to = OutputTo::file, const fs::path& host = query_host(),
                       const fs::path& run_in = {}) {
  const auto output_path = directory.path() / kHostOutputFile;
  const auto errors_path = directory.path() / kHostErrorsFile;
  HANDLE output_reader = nullptr;
  StandardHandles handles = {GetStdHandle(STD_INPUT_HANDLE), nullptr, inheritable_file(errors_path)};
  if (output_to == OutputTo::pipe) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    CreatePipe(&output_reader, &handles.output, &inherit, 0);
    SetHandleInformation(output_reader, HANDLE_FLAG_INHERIT, 0);
  } else {
    handles.output = inheritable_file(output_path);
  }
  const Process process({host, arguments, run_in, handles});
  CloseHandle(handles.output);
  CloseHandle(handles.error);
  HostRun run;
  if (output_reader != nullptr) {
    // The pipe is read while the host runs, so that a full pipe never holds
    // it up.
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(output_reader, buffer, sizeof buffer, &read, nullptr) && read > 0) run.output.append(buffer, read);
    CloseHandle(output_reader);
  }
  run.exit_code = process.wait();
  if (output_to == OutputTo::file) run.output = read_file(output_path);
  run.errors = read_file(errors_path);
  return run;
}

// After a call the host prints the DLL's record of its cause on standard
// error, as one line.
void expect_cause_line(const std::string& errors, const std::string& cause) {
  const std::string status = cause == "answer" ? "answer" : "-4";
  const std::regex line("\\{\"status\": \"" + status + "\", \"cause\": \"" + cause +
                        "\"(, \"tool_exit_code\": 0)?, \"directory\": \"[^\"]*\", \"elapsed_ms\": [0-9]+\\}\r\n");
  EXPECT_TRUE(std::regex_match(errors, line)) << errors;
}

TEST(QueryHost, AGoodCallPrintsTheToolsAnswer) {
  WindowsWorkingDirectory directory;
  directory.install_stand_in();
  // The host's own code page is 1252 here: the e-acute travels as one byte.
  const HostRun run = run_query_host(directory, L"get_nsrjbxx 91110000600037341L \"caf\u00E9 au lait\"");
  EXPECT_EQ(run.exit_code, 0u) << run.errors;
  EXPECT_EQ(run.output,
            "{\"operation\": \"get_nsrjbxx\", \"arguments\": [\"91110000600037341L\", \"caf\xC3\xA9 au lait\"]}\r\n");
  expect_cause_line(run.errors, "answer");
}

// The tool would answer after 5 s; the limit ends the call after 0.3 s.
TEST(QueryHost, AWaitLimitEndsACallWhoseToolRunsPastIt) {
  WindowsWorkingDirectory directory;
  directory.install_stand_in();
  directory.write_answers_file("get_nsrjbxx delay 5000\n");
  const ULONGLONG start = GetTickCount64();
  const HostRun run = run_query_host(directory, L"--wait-limit 300 get_nsrjbxx 91110000600037341L 2026");
  const ULONGLONG elapsed = GetTickCount64() - start;
  EXPECT_EQ(run.exit_code, 0u) << run.errors;
  EXPECT_EQ(run.output, kTimedOutNotice + kTimedOut + "\r\n");
  EXPECT_LT(elapsed, 4000u);
  expect_cause_line(run.errors, "tool_wait_limit");
  EXPECT_FALSE(directory.result_file_exists());
}

TEST(QueryHost, AWaitLimitOfZeroWaitsForTheTool) {
  WindowsWorkingDirectory directory;
  directory.install_stand_in();
  directory.write_answers_file("get_nsrjbxx_ukey delay 700\n");
  const ULONGLONG start = GetTickCount64();
  const HostRun run = run_query_host(directory, L"--wait-limit 0 get_nsrjbxx_ukey x");
  EXPECT_GE(GetTickCount64() - start, 650u);
  EXPECT_EQ(run.exit_code, 0u) << run.errors;
  EXPECT_EQ(run.output, "{\"operation\": \"get_nsrjbxx_ukey\", \"arguments\": [\"x\"]}\r\n");
  expect_cause_line(run.errors, "answer");
}

// Calls traced into one file, summarised: the count and the times, the calls
// by status and cause, the slowest first, and each directory.
TEST(QueryHost, TheTraceIsSummarisedByCauseSlowestAndDirectory) {
  WindowsWorkingDirectory directory;
  const fs::path trace = directory.path() / L"trace.log";
  SetEnvironmentVariableW(L"TEKVO_DLL_TRACE", trace.c_str());
  run_query_host(directory, L"get_nsrjbxx_ukey x");
  directory.install_stand_in();
  directory.write_answers_file("get_nsrjbxx delay 400\n");
  run_query_host(directory, L"get_nsrjbxx_ukey x");
  run_query_host(directory, L"get_nsrjbxx a b");
  SetEnvironmentVariableW(L"TEKVO_DLL_TRACE", nullptr);
  std::ofstream(trace, std::ios::app) << "not a trace line\n";
  const HostRun run = run_query_host(directory, L"--trace trace.log");
  EXPECT_EQ(run.exit_code, 0u) << run.errors;
  const std::string& o = run.output;
  SCOPED_TRACE(o);
  EXPECT_TRUE(std::regex_search(o, std::regex("^3 calls, from \\d{4}-\\d\\d-\\d\\dT[0-9:.]+Z to \\d{4}-[-0-9T:.]+Z\r\n")));
  EXPECT_NE(o.find("1 line is not a trace line"), std::string::npos);
  EXPECT_TRUE(std::regex_search(o, std::regex("\n +2  answer +answer *\r\n")));
  EXPECT_TRUE(std::regex_search(o, std::regex("\n +1  -2 +tool_missing +system error 2\r\n")));
  // The call with the delay is the slowest.
  EXPECT_TRUE(std::regex_search(o, std::regex("slowest:\r\n +[0-9]+ ms  [-0-9T:.Z]+  get_nsrjbxx  answer answer  ")));
  EXPECT_TRUE(std::regex_search(o, std::regex("directories:\r\n +3  [^\r]+\r\n$")));
  EXPECT_EQ(run_query_host(directory, L"--trace missing.log").exit_code, 1u);
}

// The usage text names every option the host accepts with what it takes;
// --help and -h print it, and a run without arguments prints it as an error.
TEST(QueryHost, TheUsageTextNamesEveryOption) {
  WindowsWorkingDirectory directory;
  const HostRun help = run_query_host(directory, L"--help");
  EXPECT_EQ(help.exit_code, 0u);
  EXPECT_EQ(help.errors, "");
  for (const char* option : {"--wait-limit MS", "--check", "--explain FILE", "--trace FILE", "--list", "--help"}) {
    EXPECT_NE(help.output.find(option), std::string::npos) << option << " is not in\n" << help.output;
  }
  const HostRun short_help = run_query_host(directory, L"-h");
  EXPECT_EQ(short_help.exit_code, 0u);
  EXPECT_EQ(short_help.output, help.output);
  const HostRun no_arguments = run_query_host(directory, L"");
  EXPECT_EQ(no_arguments.exit_code, 2u);
  EXPECT_EQ(no_arguments.output, "");
  EXPECT_EQ(no_arguments.errors, help.output);
}

struct RefusedCall {
  const char* name;
  std::wstring arguments;
  std::string message;
};

class QueryHostRefuses : public testing::TestWithParam<RefusedCall> {};

TEST_P(QueryHostRefuses, WithAMessageAndWithoutCallingAnything) {
  const RefusedCall& c = GetParam();
  WindowsWorkingDirectory directory;
  directory.install_stand_in();
  const HostRun run = run_query_host(directory, c.arguments);
  EXPECT_EQ(run.exit_code, 2u);
  EXPECT_EQ(run.output, "");
  EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
  EXPECT_FALSE(fs::exists(directory.path() / L"data")) << "the tool was started";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueryHostRefuses,
    testing::Values(RefusedCall{"unknown_operation", L"get_nothing a b", "unknown operation"},
                    RefusedCall{"too_few_arguments", L"get_nsrzsxx a b c", "takes 4 arguments, 3 given"},
                    RefusedCall{"too_many_arguments", L"get_nsrjbxx_ukey a b", "takes 1 argument, 2 given"},
                    RefusedCall{"unrepresentable_character", L"get_nsrjbxx_ukey \u4E2D", "argument 1"},
                    RefusedCall{"check_with_an_argument", L"--check data", "--check takes no arguments"},
                    RefusedCall{"explain_without_a_file", L"--explain", "--explain needs one FILE"},
                    RefusedCall{"explain_with_two_files", L"--explain a b", "--explain needs one FILE"},
                    RefusedCall{"trace_without_a_file", L"--trace", "--trace needs one FILE"},
                    RefusedCall{"trace_with_two_files", L"--trace a b", "--trace needs one FILE"},
                    RefusedCall{"wait_limit_not_a_number", L"--wait-limit soon get_nsrjbxx_ukey x",
                                "--wait-limit needs a whole number of milliseconds from 0 to 4294967295, not \"soon\""},
                    RefusedCall{"wait_limit_negative", L"--wait-limit -1 get_nsrjbxx_ukey x", "not \"-1\""},
                    RefusedCall{"wait_limit_fraction", L"--wait-limit 1.5 get_nsrjbxx_ukey x", "not \"1.5\""},
                    RefusedCall{"wait_limit_past_32_bits", L"--wait-limit 4294967296 get_nsrjbxx_ukey x",
                                "not \"4294967296\""},
                    RefusedCall{"wait_limit_empty", L"--wait-limit \"\" get_nsrjbxx_ukey x", "not \"\""},
                    RefusedCall{"wait_limit_without_operation", L"--wait-limit 300",
                                "--wait-limit needs MS and an OPERATION"},
                    RefusedCall{"wait_limit_with_too_few_arguments", L"--wait-limit 300 get_nsrjbxx a",
                                "takes 2 arguments, 1 given"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });


// --- --check ------------------------------------------------------------------

const char* const kCheckPoints[] = {"dll", "directory", "tool", "data", "leftover", "arguments", "notices", "limit"};

// Returns the mark --check gave each point, in the order of its lines.
std::vector<std::pair<std::string, std::string>> marks_of(const std::string& output) {
  std::vector<std::pair<std::string, std::string>> marks;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string mark;
    std::string point;
    words >> mark >> point;
    if (mark == "ok" || mark == "problem") marks.emplace_back(point, mark);
  }
  return marks;
}

// Returns every name and size under the directory but the host's own output
// files, which --check must leave as they were. When not `whole`, it returns
// only the names at its top and all of data\: in a Windows folder, whose
// thousands of files Wine takes long to list, that holds everything --check
// could make or change.
std::set<std::wstring> tree_of(const fs::path& directory, bool whole = true) {
  std::set<std::wstring> tree;
  for (auto entry = fs::recursive_directory_iterator(directory); entry != fs::recursive_directory_iterator();
       ++entry) {
    const fs::path relative = entry->path().lexically_relative(directory);
    if (relative == kHostOutputFile || relative == kHostErrorsFile) continue;
    const bool is_directory = entry->is_directory();
    if (!whole && is_directory && entry.depth() == 0 && relative != L"data") entry.disable_recursion_pending();
    tree.insert(relative.wstring() + (is_directory ? L"\\" : L" " + std::to_wstring(entry->file_size())));
  }
  return tree;
}

std::string bitness() { return sizeof(void*) == 8 ? "64-bit" : "32-bit"; }
std::string other_bitness() { return sizeof(void*) == 8 ? "32-bit" : "64-bit"; }

// Returns the headers of a DLL for the other processor than this build's, and
// nothing else: a DLL of the other bitness, as far as a look at it tells.
std::string dll_headers_of_the_other_bitness() {
  std::string bytes(512, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[0x3C] = 0x40;  // where "PE\0\0" stands
  bytes.replace(0x40, 4, std::string("PE\0\0", 4));
  const unsigned machine = sizeof(void*) == 8 ? IMAGE_FILE_MACHINE_I386 : IMAGE_FILE_MACHINE_AMD64;
  bytes[0x44] = static_cast<char>(machine & 0xFF);
  bytes[0x45] = static_cast<char>(machine >> 8);
  const unsigned characteristics = IMAGE_FILE_EXECUTABLE_IMAGE | IMAGE_FILE_DLL;
  bytes[0x56] = static_cast<char>(characteristics & 0xFF);
  bytes[0x57] = static_cast<char>(characteristics >> 8);
  return bytes;
}

void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Returns a path as --check prints it into a file: in the ANSI code page, with
// '?' for each character that has no counterpart there (a build tree may lie
// in a folder with a Chinese name).
std::string as_printed(const fs::path& path) {
  const std::wstring text = path.wstring();
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string printed(static_cast<std::size_t>(std::max(size, 0)), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, printed.data(), size, nullptr, nullptr);
  return printed;
}

// In a finding, this stands for the directory --check runs in, which each
// run makes anew.
const std::string kWorkingDirectory = "<working directory>";

std::wstring environment_variable(const wchar_t* name) {
  std::wstring value(32767, L'\0');  // the longest value there is
  value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
  return value;
}

// Returns C:\Program Files: the 64-bit one on 64-bit Windows, the only one on
// 32-bit Windows.
fs::path program_files() {
  const std::wstring w6432 = environment_variable(L"ProgramW6432");
  return w6432.empty() ? environment_variable(L"ProgramFiles") : w6432;
}

fs::path short_path(const fs::path& path) {
  wchar_t short_form[MAX_PATH];
  return std::wstring(short_form, GetShortPathNameW(path.c_str(), short_form, MAX_PATH));
}

fs::path in_capitals(const fs::path& path) {
  std::wstring text = path.wstring();
  CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

template <typename Ask>
fs::path windows_path(Ask ask) {
  wchar_t path[MAX_PATH];
  return std::wstring(path, ask(path, MAX_PATH));
}

// RunIn tells where --check runs. In a Windows folder itself, what the case
// arranges does not lie there.
enum class RunIn {
  fresh_directory,                        // a fresh directory in the temporary folder
  under_program_files,                    // a fresh directory in C:\PROGRAM FILES, spelt in capitals
  under_program_files_by_its_short_name,  // a fresh directory in C:\PROGRA~1, or whatever its 8.3 name is
  beside_program_files,                   // a fresh directory in C:\Program Files_beside_N, only named alike
  system_folder,                          // the Windows system folder
  windows_folder,                         // the Windows folder
};

struct SetupCase {
  const char* name;
  std::function<void(const WindowsWorkingDirectory&)> arrange;
  std::set<std::string> problems;      // the points found a problem; every other one is ok
  std::vector<std::string> findings;   // texts the output holds
  OutputTo output_to = OutputTo::file;
  bool own_host = false;               // run a copy of tekvo_query.exe from host\ in the directory
  RunIn run_in = RunIn::fresh_directory;
  std::optional<LinkKind> data_link = std::nullopt;  // data\ is such a link to shared\ beside it
  std::optional<std::wstring> limit_variable = std::nullopt;  // TEKVO_DLL_WAIT_LIMIT of the run, if set
};

// A RunFolder is a folder made for one run and removed at its end with what it
// holds.
class RunFolder {
 public:
  explicit RunFolder(fs::path path) : path_(std::move(path)) { fs::create_directories(path_); }
  ~RunFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.name; }

void install_stand_in_with_data(const WindowsWorkingDirectory& directory) {
  directory.install_stand_in();
  fs::create_directories(directory.path() / L"data");
}

class CheckSetup : public testing::TestWithParam<SetupCase> {};

TEST_P(CheckSetup, MarksEachPointAndExitsWithItsVerdictLeavingTheDirectoryAsItWas) {
  const SetupCase& c = GetParam();
  std::optional<RunFolder> beside;
  if (c.run_in == RunIn::beside_program_files) {
    beside.emplace(program_files().wstring() + L"_beside_" + std::to_wstring(GetCurrentProcessId()));
  }
  const fs::path parent = c.run_in == RunIn::under_program_files ? in_capitals(program_files())
                          : c.run_in == RunIn::under_program_files_by_its_short_name ? short_path(program_files())
                          : beside                                                   ? beside->path()
                                                                                     : fs::path();
  if (c.run_in == RunIn::under_program_files_by_its_short_name && parent == program_files()) {
    GTEST_SKIP() << "this volume keeps no 8.3 names";
  }
  WindowsWorkingDirectory directory(u"", parent);
  c.arrange(directory);
  std::optional<DirectoryLink> data_link;
  if (c.data_link) {
    fs::create_directories(directory.path() / L"shared");
    data_link.emplace(*c.data_link, directory.path() / L"data", directory.path() / L"shared");
    ASSERT_TRUE(data_link->made()) << "no link can be made here";
  }
  const bool in_windows = c.run_in == RunIn::system_folder || c.run_in == RunIn::windows_folder;
  const fs::path run_in = c.run_in == RunIn::system_folder    ? windows_path(GetSystemDirectoryW)
                          : c.run_in == RunIn::windows_folder ? windows_path(GetWindowsDirectoryW)
                                                              : directory.path();
  const fs::path host = c.own_host ? directory.path() / L"host" / L"tekvo_query.exe" : query_host();
  const std::set<std::wstring> before = tree_of(run_in, !in_windows);
  const LimitVariable limit_variable(c.limit_variable);
  const HostRun run = run_query_host(directory, L"--check", c.output_to, host, run_in);

  std::vector<std::pair<std::string, std::string>> expected;
  for (const char* point : kCheckPoints) expected.emplace_back(point, c.problems.count(point) ? "problem" : "ok");
  EXPECT_EQ(marks_of(run.output), expected) << run.output;
  EXPECT_EQ(run.exit_code, c.problems.empty() ? 0u : 1u) << run.output;
  for (std::string finding : c.findings) {
    for (std::size_t at; (at = finding.find(kWorkingDirectory)) != std::string::npos;) {
      finding.replace(at, kWorkingDirectory.size(), as_printed(run_in));
    }
    EXPECT_NE(run.output.find(finding), std::string::npos) << finding;
  }
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(tree_of(run_in, !in_windows), before);
}

const std::string kEveryCallAnswersCannotOpen = "every call answers {\"code\": \"-2\"}";
const std::string kGuiHostsNotices =
    "; a GUI host has no console: its notices go nowhere unless its standard output is redirected";
// This is what --check says of the tool that is missing from a Windows folder.
const std::string kNoToolInAWindowsFolder = ".\\tekvo_exp_cmd.exe missing: " + kEveryCallAnswersCannotOpen +
                                            ". Let the host run in the tool's directory instead (see the directory "
                                            "line).";

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckSetup,
    testing::Values(
        SetupCase{"good", install_stand_in_with_data, {},
                  {as_printed(binary_directory() / L"tekvo_DLL.dll") + ", version ", bitness() + ", as this tekvo_query",
                   "ok       directory  " + kWorkingDirectory + ", neither a Windows folder nor under Program Files",
                   "tekvo_exp_cmd.exe, a " + bitness() + " Windows program", "data\\ can be written in",
                   "no data\\temp.log left over", "ANSI code page, here " + std::to_string(GetACP()),
                   "standard output is the file", "host_output.txt: the DLL's notices are written into it" +
                       kGuiHostsNotices,
                   "ok       limit      TEKVO_DLL_WAIT_LIMIT is not set: a call waits without a limit unless its "
                   "host sets one",
                   "no problem found"}},
        SetupCase{"no_tool",
                  [](const WindowsWorkingDirectory& d) { fs::create_directories(d.path() / L"data"); },
                  {"tool"},
                  {".\\tekvo_exp_cmd.exe missing: " + kEveryCallAnswersCannotOpen, "1 problem found"}},
        // Run from the package, which has the stand-in in a folder stand-in
        // beside tekvo_query.exe, --check offers the stand-in for a trial
        // call.
        SetupCase{"no_tool_but_the_packages_stand_in",
                  [](const WindowsWorkingDirectory& d) {
                    fs::create_directories(d.path() / L"data");
                    fs::create_directories(d.path() / L"host" / L"stand-in");
                    fs::copy_file(query_host(), d.path() / L"host" / L"tekvo_query.exe");
                    fs::copy_file(binary_directory() / L"tekvo_DLL.dll", d.path() / L"host" / L"tekvo_DLL.dll");
                    fs::copy_file(binary_directory() / L"tekvo_exp_cmd.exe",
                                  d.path() / L"host" / L"stand-in" / L"tekvo_exp_cmd.exe");
                  },
                  {"tool"},
                  {".\\tekvo_exp_cmd.exe missing: " + kEveryCallAnswersCannotOpen,
                   "To try a call without the export tool, copy the stand-in " + kWorkingDirectory +
                       "\\host\\stand-in\\tekvo_exp_cmd.exe into " + kWorkingDirectory + ": "},
                  OutputTo::file,
                  true},
        SetupCase{"tool_that_is_not_a_windows_program",
                  [](const WindowsWorkingDirectory& d) {
                    fs::create_directories(d.path() / L"data");
                    write_file(d.path() / L"tekvo_exp_cmd.exe", "@echo {\"a\": 1} > data\\temp.log\r\n");
                  },
                  {"tool"},
                  {"tekvo_exp_cmd.exe is not a Windows program: its start fails and " + kEveryCallAnswersCannotOpen}},
        // data\ is made for the probe and removed again.
        SetupCase{"no_data_directory",
                  [](const WindowsWorkingDirectory& d) { d.install_stand_in(); },
                  {},
                  {"data\\ is not there yet; it can be made and written in"}},
        // A data\ that is a link works; --check tells where it leads, since
        // the result file is shared with every directory whose data\ leads
        // there.
        SetupCase{"data_that_is_a_junction",
                  [](const WindowsWorkingDirectory& d) { d.install_stand_in(); },
                  {},
                  {"ok       data       " + kWorkingDirectory + "\\data\\ is a link (junction or symbolic link) to " +
                   kWorkingDirectory + "\\shared\\, which can be written in; calls in every directory whose data\\ "
                   "leads there take turns, as calls in one directory do"},
                  OutputTo::file,
                  false,
                  RunIn::fresh_directory,
                  LinkKind::junction},
        SetupCase{"data_that_is_a_symbolic_link",
                  [](const WindowsWorkingDirectory& d) { d.install_stand_in(); },
                  {},
                  {"data\\ is a link (junction or symbolic link) to " + kWorkingDirectory + "\\shared\\, which can be "
                   "written in"},
                  OutputTo::file,
                  false,
                  RunIn::fresh_directory,
                  LinkKind::symbolic_link},
        // A read-only data\ cannot be made under Wine: its root user writes
        // anywhere. A file named data stops the tool as surely.
        SetupCase{"data_that_is_a_file",
                  [](const WindowsWorkingDirectory& d) {
                    d.install_stand_in();
                    write_file(d.path() / L"data", "not a directory");
                  },
                  {"data"},
                  {"data is a file, not a directory: the tool cannot write data\\temp.log and " +
                   kEveryCallAnswersCannotOpen}},
        SetupCase{"leftover_result_file",
                  [](const WindowsWorkingDirectory& d) {
                    d.install_stand_in();
                    d.write_result_file("A\r\nB \xCE\xC4\r\n\r\nC\r\n");
                  },
                  {"leftover"},
                  {"problem  leftover   a call whose tool writes no file returns this file's answer, line 2: "
                   "B \\xCE\\xC4. Delete "}},
        SetupCase{"result_file_that_is_a_directory",
                  [](const WindowsWorkingDirectory& d) {
                    d.install_stand_in();
                    fs::create_directories(d.path() / L"data" / L"temp.log");
                  },
                  {"leftover"},
                  {"temp.log is a directory: the tool cannot write its file there and " + kEveryCallAnswersCannotOpen}},
        SetupCase{"dll_of_the_other_bitness",
                  [](const WindowsWorkingDirectory& d) {
                    install_stand_in_with_data(d);
                    fs::create_directories(d.path() / L"host");
                    fs::copy_file(query_host(), d.path() / L"host" / L"tekvo_query.exe");
                    write_file(d.path() / L"host" / L"tekvo_DLL.dll", dll_headers_of_the_other_bitness());
                  },
                  {"dll"},
                  {"tekvo_DLL.dll cannot be loaded (error ",
                   "tekvo_DLL.dll is " + other_bitness() + " and this tekvo_query is " + bitness()},
                  OutputTo::file,
                  true},
        SetupCase{"notices_to_a_pipe", install_stand_in_with_data, {},
                  {"standard output is a pipe: the DLL's notices go to the program that reads it, and are dropped "
                   "once it has gone" + kGuiHostsNotices},
                  OutputTo::pipe},
        // A service starts in the system folder; a host that does not set its
        // current directory then looks for the tool there.
        SetupCase{"in_the_system_folder",
                  [](const WindowsWorkingDirectory&) {},
                  {"directory", "tool"},
                  {"problem  directory  " + kWorkingDirectory + " is the Windows system folder. A service starts in "
                   "the Windows system folder, and a host that does not set its current directory looks for the tool "
                   "and data\\temp.log where it was started, here: without the tool here, " +
                       kEveryCallAnswersCannotOpen + ". Let the host set its current directory to the tool's folder",
                   "SetCurrentDirectory in its code (a service has to do it in its own code), or the working-directory "
                   "setting of a shortcut (\"Start in\"",
                   kNoToolInAWindowsFolder},
                  OutputTo::file,
                  false,
                  RunIn::system_folder},
        SetupCase{"in_the_windows_folder",
                  [](const WindowsWorkingDirectory&) {},
                  {"directory", "tool"},
                  {"problem  directory  " + kWorkingDirectory + " is the Windows folder. A service starts",
                   kNoToolInAWindowsFolder},
                  OutputTo::file,
                  false,
                  RunIn::windows_folder},
        // A write that works there may have landed in the VirtualStore, so
        // --check tells it from the path, in any spelling.
        SetupCase{"under_program_files",
                  install_stand_in_with_data,
                  {"directory"},
                  {"problem  directory  " + kWorkingDirectory + " lies under " + as_printed(program_files()) +
                       ": a program without administrator rights cannot write there. With UAC file virtualization, "
                       "the tool's data\\temp.log may land in the user's VirtualStore instead, as "
                       "%LOCALAPPDATA%\\VirtualStore" + as_printed(in_capitals(program_files())).substr(2) +
                       "\\tekvo_test_",
                   "where the DLL may not find it, and every call then answers {\"code\": \"-2\"}; a probe file there "
                   "may seem to write fine for this very reason. Use a working directory outside Program Files"},
                  OutputTo::file,
                  false,
                  RunIn::under_program_files},
        SetupCase{"under_program_files_by_its_short_name",
                  install_stand_in_with_data,
                  {"directory"},
                  {"problem  directory  " + kWorkingDirectory + " lies under " + as_printed(program_files()) + ": ",
                   "VirtualStore instead, as %LOCALAPPDATA%\\VirtualStore" + as_printed(program_files()).substr(2) +
                       "\\tekvo_test_"},
                  OutputTo::file,
                  false,
                  RunIn::under_program_files_by_its_short_name},
        SetupCase{"beside_program_files",
                  install_stand_in_with_data,
                  {},
                  {"ok       directory  " + kWorkingDirectory + ", neither a Windows folder nor under Program Files"},
                  OutputTo::file,
                  false,
                  RunIn::beside_program_files},
        // A manifest that asks for administrator rights makes the shell ask
        // for elevation, which nobody answers in a hidden start.
        SetupCase{"tool_that_requires_administrator",
                  [](const WindowsWorkingDirectory& d) {
                    fs::create_directories(d.path() / L"data");
                    d.install_tool(L"tekvo_tool_requireAdministrator.exe");
                  },
                  {"tool"},
                  {"asks for administrator rights in its manifest (level \"requireAdministrator\"): the shell would "
                   "ask for elevation; a hidden start in a service waits for ever"}},
        SetupCase{"tool_that_asks_for_the_highest_rights",
                  [](const WindowsWorkingDirectory& d) {
                    fs::create_directories(d.path() / L"data");
                    d.install_tool(L"tekvo_tool_highestAvailable.exe");
                  },
                  {"tool"},
                  {"(level \"highestAvailable\"): the shell would ask for elevation"}},
        SetupCase{"tool_with_a_manifest_beside_it_that_requires_administrator",
                  [](const WindowsWorkingDirectory& d) {
                    install_stand_in_with_data(d);
                    write_file(d.path() / L"tekvo_exp_cmd.exe.manifest",
                               "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\"><trustInfo "
                               "xmlns=\"urn:schemas-microsoft-com:asm.v3\"><security><requestedPrivileges>"
                               "<requestedExecutionLevel level='requireAdministrator'/></requestedPrivileges>"
                               "</security></trustInfo></assembly>");
                  },
                  {"tool"},
                  {"(level \"requireAdministrator\"): the shell would ask for elevation"}},
        SetupCase{"tool_that_runs_as_invoker",
                  [](const WindowsWorkingDirectory& d) {
                    fs::create_directories(d.path() / L"data");
                    d.install_tool(L"tekvo_tool_asInvoker.exe");
                  },
                  {},
                  {"tekvo_exp_cmd.exe, a " + bitness() + " Windows program"}},
        // --check reads a tool whole up to 64 MiB; of a larger one it reads
        // the headers, and says so. The file grows sparse, at no cost.
        SetupCase{"tool_larger_than_the_check_reads",
                  [](const WindowsWorkingDirectory& d) {
                    install_stand_in_with_data(d);
                    fs::resize_file(d.path() / L"tekvo_exp_cmd.exe", 64 * 1024 * 1024 + 1);
                  },
                  {},
                  {"tekvo_exp_cmd.exe, a " + bitness() +
                   " Windows program of more than 64 MiB, read no further than its headers"}},
        // A host started with TEKVO_DLL_WAIT_LIMIT has its limit, read as a
        // call reads it; a value that is not one gives no limit, which the
        // one who set it did not mean.
        SetupCase{"wait_limit_from_the_environment",
                  install_stand_in_with_data,
                  {},
                  {"ok       limit      TEKVO_DLL_WAIT_LIMIT is \" 30000\t\": a call gives up after 30000 ms unless "
                   "its host sets another limit"},
                  OutputTo::file,
                  false,
                  RunIn::fresh_directory,
                  std::nullopt,
                  L" 30000\t"},
        SetupCase{"wait_limit_of_0_from_the_environment",
                  install_stand_in_with_data,
                  {},
                  {"ok       limit      TEKVO_DLL_WAIT_LIMIT is \"0\", no limit: a call waits without a limit unless "
                   "its host sets one"},
                  OutputTo::file,
                  false,
                  RunIn::fresh_directory,
                  std::nullopt,
                  L"0"},
        SetupCase{"wait_limit_in_seconds_from_the_environment",
                  install_stand_in_with_data,
                  {"limit"},
                  {"problem  limit      TEKVO_DLL_WAIT_LIMIT is \"30s\", which is not a limit: a call waits without a "
                   "limit unless its host sets one. Set it to whole milliseconds, digits only (30000 for 30 s), or "
                   "remove it"},
                  OutputTo::file,
                  false,
                  RunIn::fresh_directory,
                  std::nullopt,
                  L"30s"},
        SetupCase{"wait_limit_past_32_bits_from_the_environment",
                  install_stand_in_with_data,
                  {"limit"},
                  {"TEKVO_DLL_WAIT_LIMIT is \"4294967296\", which is not a limit"},
                  OutputTo::file,
                  false,
                  RunIn::fresh_directory,
                  std::nullopt,
                  L"4294967296"},
        SetupCase{"wait_limit_too_long_from_the_environment",
                  install_stand_in_with_data,
                  {"limit"},
                  {"TEKVO_DLL_WAIT_LIMIT holds 64 characters or more, which is not a limit"},
                  OutputTo::file,
                  false,
                  RunIn::fresh_directory,
                  std::nullopt,
                  std::wstring(64, L'0') + L"30000"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Returns a case for each way of the damage table, made from a real program
// of this build's bitness with a manifest, with the line --check gives it.
std::vector<SetupCase> damaged_tool_cases() {
  const std::string tool = read_file(binary_directory() / L"tekvo_tool_asInvoker.exe");
  const std::optional<ProgramLayout> layout = locate_program(tool);
  if (!layout) throw std::runtime_error("tekvo_tool_asInvoker.exe has no manifest where the damages expect it");
  std::vector<SetupCase> cases;
  for (const ProgramDamage& damage : program_damages()) {
    std::string damaged = tool;
    const std::string text = damage.damage(damaged, *layout);
    cases.push_back(SetupCase{damage.name,
                              [damaged](const WindowsWorkingDirectory& d) {
                                fs::create_directories(d.path() / L"data");
                                write_file(d.path() / L"tekvo_exp_cmd.exe", damaged);
                              },
                              {"tool"},
                              {"problem  tool       " + kWorkingDirectory + "\\tekvo_exp_cmd.exe is cut short or "
                               "damaged: " + text + ". Windows may refuse to start it, and every call then answers "
                               "{\"code\": \"-2\"}. Put a whole copy of the export tool in its place.",
                               "1 problem found"}});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(DamagedTool, CheckSetup, testing::ValuesIn(damaged_tool_cases()),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// From 242 units on, the tool's path is too long for the shell; --check tells
// that the DLL starts the tool by the directory's short path there. (Wine 8
// corrupts its heap when it starts a program in a directory of 300 units.)
TEST(CheckSetupInALongDirectory, TellsThatTheToolIsStartedByTheShortPath) {
  WindowsWorkingDirectory base;
  for (const std::size_t length : {240u, 250u}) {
    SCOPED_TRACE(length);
    const fs::path directory = make_directory_of_length(base.path(), length);
    ASSERT_TRUE(CopyFileW((binary_directory() / L"tekvo_exp_cmd.exe").c_str(),
                          (with_long_prefix(directory) / L"tekvo_exp_cmd.exe").c_str(), TRUE));
    fs::create_directories(with_long_prefix(directory) / L"data");
    const HostRun run = run_query_host(base, L"--check", OutputTo::file, query_host(), directory);
    if (run.exit_code == kNotStarted) {
      std::printf("this Windows starts no program in a directory of %zu units\n", length);
      continue;
    }
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    const std::size_t tool_line = run.output.find("\nok       tool");
    ASSERT_NE(tool_line, std::string::npos) << run.output;
    const std::string line = run.output.substr(tool_line + 1, run.output.find('\n', tool_line + 1) - tool_line - 1);
    EXPECT_EQ(line.find("started by the short path") != std::string::npos, length >= 242) << line;
    remove_directory_of_length(base.path(), directory);
  }
}

// --- --check on a console -----------------------------------------------------

// Wine gives a program a console only when it runs on a terminal. The test
// check_on_a_console runs these cases under script(1); elsewhere, as in
// windows_suite, they are skipped.

struct ConsoleCase {
  const char* name;
  unsigned code_page;                 // the console's output code page while --check runs
  std::vector<std::wstring> notices;  // texts of the notices line, in order
};

void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

// Returns the characters of the screen buffer, row after row, up to the
// cursor's row; a line longer than a row goes on in the next one.
std::wstring screen_text(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(screen, &info)) return L"(no screen buffer)";
  std::wstring text;
  std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read);
    text.append(row, 0, read);
  }
  return text;
}

class CheckOnAConsole : public testing::TestWithParam<ConsoleCase> {};

TEST_P(CheckOnAConsole, TellsItsOutputCodePageAndWhetherTheNoticesReadRightThere) {
  const ConsoleCase& c = GetParam();
  const UINT previous = GetConsoleOutputCP();
  if (previous == 0 || !SetConsoleOutputCP(c.code_page)) GTEST_SKIP() << "no console: run it on a terminal";
  WindowsWorkingDirectory directory;
  install_stand_in_with_data(directory);
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  // A screen buffer of its own holds --check's output alone, from its top.
  const HANDLE screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
  ASSERT_NE(screen, INVALID_HANDLE_VALUE);
  const HANDLE errors = inheritable_file(directory.path() / kHostErrorsFile);
  const StandardHandles handles = {GetStdHandle(STD_INPUT_HANDLE), screen, errors};
  const Process process({query_host(), L"--check", {}, handles});
  CloseHandle(errors);
  const unsigned long exit_code = process.wait();
  const std::wstring shown = screen_text(screen);
  CloseHandle(screen);
  SetConsoleOutputCP(previous);

  EXPECT_EQ(exit_code, 0u) << testing::PrintToString(shown);
  std::size_t at = shown.find(L"ok       notices    ");
  for (const std::wstring& text : c.notices) {
    at = shown.find(text, at);
    EXPECT_NE(at, std::wstring::npos) << testing::PrintToString(text) << " in " << testing::PrintToString(shown);
  }
  EXPECT_EQ(read_file(directory.path() / kHostErrorsFile), "");
}

const std::wstring kNoticesOnTheConsole = L"standard output is the console: the DLL's notices appear there";

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckOnAConsole,
    // The code page's name after its number is the system's own.
    testing::Values(ConsoleCase{"gbk", 936,
                                {kNoticesOnTheConsole + L"; its output code page is 936 (",
                                 L"), in which the GBK notices read right"}},
                    ConsoleCase{"utf8", CP_UTF8,
                                {kNoticesOnTheConsole + L"; its output code page is 65001 (",
                                 L"): the GBK notices show garbled there (as after chcp 65001, for example); they read "
                                 L"right in code page 936 (chcp 936)"}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// --- --explain ----------------------------------------------------------------

// Returns the values of the output's lines that start with `name`, in their
// order.
std::vector<std::string> fields(const std::string& output, const std::string& name) {
  std::vector<std::string> values;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, name.size() + 1, name + ":") != 0) continue;
    const std::size_t value = line.find_first_not_of(' ', name.size() + 1);
    values.push_back(value == std::string::npos ? "" : line.substr(value));
  }
  return values;
}

// Returns the value of the output's first line that starts with `name`.
std::string field(const std::string& output, const std::string& name) {
  const std::vector<std::string> values = fields(output, name);
  return values.empty() ? "(no " + name + " line)" : values.front();
}

// Returns the bytes that shown bytes stand for, read back by the stand-in
// tool's answers file, whose BYTES they are written as.
std::string bytes_shown(const std::string& shown) {
  const stand_in::ParsedAnswers parsed = stand_in::parse_answers_file("get_nsrjbxx answer " + shown + "\n");
  if (!parsed.ok()) return "(not BYTES: " + parsed.fault + ")";
  return parsed.answers.reply_for("get_nsrjbxx").result_file.value_or("(no bytes)");
}

// Returns what the "answer" line says of a case: the answer line and its
// size, or the status text a call returns.
std::string explained_answer(const ResultFileCase& c) {
  if (c.reading && c.reading->answer_line != 0) {
    const auto size = static_cast<std::size_t>(c.reading->answer_size);
    return "line " + std::to_string(c.reading->answer_line) + ", " + std::to_string(size) +
           (size == 1 ? " byte" : " bytes");
  }
  // The table's block holds the final NUL.
  return "none: a call returns the status text " + c.block.substr(0, c.block.size() - 1);
}

// Returns part of what the "why" line says of a case: where and why the
// reading ended, by the report's kind, line and offset, unless the case says
// more.
std::string explained_why(const ResultFileCase& c) {
  if (c.explained_why != nullptr) return c.explained_why;
  if (!c.reading) return "(no report in the table)";
  const std::string line = std::to_string(c.reading->end_line);
  const std::string offset = std::to_string(c.reading->end_offset);
  switch (c.reading->end) {
    case ReadingEnd::empty_line: return "line " + line + ", at offset " + offset + ", is the first empty line";
    case ReadingEnd::end_of_data: return "a byte 0x1A at offset " + offset + ", in line " + line + ", ends the data";
    case ReadingEnd::end_of_file: return "the end of the file at offset " + offset + ", after line " + line;
    default: return "(an end that reading a file whole does not meet)";
  }
}

class Explain : public testing::TestWithParam<ResultFileCase> {};

TEST_P(Explain, ShowsTheBlockNoticeAndReadingEndOfACallAndExitsWithTheirKindLeavingTheFile) {
  const ResultFileCase& c = GetParam();
  WindowsWorkingDirectory directory;
  if (c.file) directory.write_result_file(*c.file);
  const HostRun run = run_query_host(directory, L"--explain data\\temp.log");

  const bool status_text = !c.notice.empty();
  EXPECT_EQ(run.exit_code, status_text ? 1u : 0u) << run.output;
  // The shown bytes are the answer line's, its bytes from the first NUL on
  // shown as the NULs a host sees; the table's block ends at that NUL.
  std::string shown = c.block.substr(0, c.block.size() - 1);
  if (c.reading && c.reading->answer_line != 0) shown.resize(static_cast<std::size_t>(c.reading->answer_size), '\0');
  EXPECT_EQ(hex_of(bytes_shown(field(run.output, "bytes"))), hex_of(shown));
  const std::string notice = field(run.output, "notice");
  EXPECT_EQ(hex_of(notice == "none" ? "" : bytes_shown(notice.substr(0, notice.find(' ')))), hex_of(c.notice));
  EXPECT_EQ(field(run.output, "answer"), explained_answer(c));
  EXPECT_NE(field(run.output, "why").find(explained_why(c)), std::string::npos) << run.output;
  const std::vector<std::string> notes = fields(run.output, "note");
  const auto has_note = [&](const std::string& text) {
    return std::any_of(notes.begin(), notes.end(),
                       [&](const std::string& note) { return note.find(text) != std::string::npos; });
  };
  if (c.explained_note != nullptr) {
    EXPECT_TRUE(has_note(c.explained_note)) << c.explained_note << " not in\n" << run.output;
  } else {
    EXPECT_FALSE(has_note(kToolsOwnStatusNote)) << run.output;
  }
  if (c.file) {
    EXPECT_EQ(read_file(directory.path() / L"data" / L"temp.log"), *c.file) << "the file changed";
  }
  EXPECT_EQ(run.errors, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Explain, testing::ValuesIn(result_file_cases()),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(ExplainNotes, PointOutWhatTheShownBytesAloneMayHide) {
  WindowsWorkingDirectory directory;
  // A host's text ends at the NUL; the block's bytes from there on are zeros.
  directory.write_result_file(std::string("\xEF\xBB\xBF" "A\rB\0C\r\n", 10));
  const HostRun run = run_query_host(directory, L"--explain data\\temp.log");
  EXPECT_EQ(field(run.output, "bytes"), "\\xEF\\xBB\\xBFA\\rB\\0\\0");
  for (const char* note : {"byte 7 is a NUL: a host sees only the 6 bytes before it",
                           "a CR that is not part of a CR LF stays in the answer", "UTF-8 byte-order mark",
                           "bytes of 0x80 and above"}) {
    EXPECT_NE(run.output.find(note), std::string::npos) << note << " in\n" << run.output;
  }
}

}  // namespace
}  // namespace tekvo::test
