#include "check_setup.h"

#include <windows.h>

#include <array>
#include <cstring>
#include <cwctype>
#include <optional>
#include <string>
#include <vector>

#include "check_report.h"
#include "collect_result.h"
#include "explain.h"
#include "output_text.h"
#include "pe_headers.h"
#include "platform/platform.windows.h"
#include "program_file.h"
#include "program_on_disk.h"
#include "query_library.h"
#include "query_operations.h"
#include "shown_bytes.h"
#include "wait_limit.h"
#include "windows_paths.h"

namespace tekvo::query {
namespace {

constexpr wchar_t kToolPath[] = L".\\tekvo_exp_cmd.exe";
// The tool's file name, as the DLL joins it to the directory.
constexpr const wchar_t* kToolFile = kToolPath + 2;
constexpr wchar_t kDataPath[] = L".\\data";
constexpr wchar_t kResultFilePath[] = L".\\data\\temp.log";

// A Setup is what the checks stand on: the current directory, and the name by
// which the directory check calls the Windows folder it is, if it is one.
struct Setup {
  std::wstring directory;
  std::optional<std::wstring> windows_folder;
};

// Returns the status text of a call whose result file cannot be opened.
std::wstring cannot_open() { return {kStatusCannotOpen.begin(), kStatusCannotOpen.end()}; }

// --- dll: the DLL this program loads -----------------------------------------

using Version = std::array<unsigned, 3>;
constexpr Version kHostVersion = {TEKVO_VERSION_MAJOR, TEKVO_VERSION_MINOR, TEKVO_VERSION_PATCH};

std::wstring version_text(const Version& version) {
  return std::to_wstring(version[0]) + L"." + std::to_wstring(version[1]) + L"." + std::to_wstring(version[2]);
}

// Returns the file version of the version resource, as installers and
// Explorer read it, or nothing when the file has none.
std::optional<Version> file_version(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> block(size);
  void* value = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()) ||
      !VerQueryValueW(block.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
    return std::nullopt;
  }
  const auto& fixed = *static_cast<const VS_FIXEDFILEINFO*>(value);
  if (fixed.dwSignature != VS_FFI_SIGNATURE) return std::nullopt;
  return Version{HIWORD(fixed.dwFileVersionMS), LOWORD(fixed.dwFileVersionMS), HIWORD(fixed.dwFileVersionLS)};
}

std::uint16_t host_machine() {
  return loaded_module_headers(GetModuleHandleW(nullptr)).value_or(PeHeaders{}).machine;
}

// Returns the end of the sentence that says why the DLL beside this program
// did not load, as far as its headers tell, and what to do about it.
std::wstring unloadable_library(const std::wstring& beside) {
  if (GetFileAttributesW(beside.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return L". Put the tekvo_DLL.dll of this package beside tekvo_query.exe, in " + directory_of(beside) + L".";
  }
  const std::optional<PeHeaders> headers = file_headers(beside);
  if (!headers || !headers->is_dll) {
    return L": " + beside + L" is not a Windows DLL. Put the tekvo_DLL.dll of this package in its place.";
  }
  if (headers->machine != host_machine()) {
    return L": " + beside + L" is " + bitness_name(headers->machine) + L" and this tekvo_query is " +
           bitness_name(host_machine()) + L". A DLL loads only into a host of its own bitness: use the win32 package " +
           L"for a 32-bit host, the win64 one for a 64-bit host.";
  }
  return L". Put the tekvo_DLL.dll of this package in place of " + beside + L".";
}

Finding check_library(const Setup& /*setup*/) {
  const std::wstring beside = directory_of(module_path(nullptr)) + L"\\" + kLibraryFileName;
  const HMODULE library = load_query_library();
  if (library == nullptr) {
    const DWORD error = GetLastError();
    return problem(std::wstring(kLibraryFileName) + L" cannot be loaded (" + error_text(error) + L")" +
                   unloadable_library(beside));
  }
  const std::wstring path = module_path(library);
  const std::optional<PeHeaders> headers = loaded_module_headers(library);
  const std::uint16_t machine = headers ? headers->machine : 0;
  const std::optional<Version> version = file_version(path);
  std::wstring missing;
  for (const QueryOperation& operation : kQueryOperations) {
    if (GetProcAddress(library, operation.name) == nullptr) {
      missing += (missing.empty() ? L"" : L", ") + std::wstring(operation.name, operation.name + std::strlen(operation.name));
    }
  }
  std::wstring text = path + L", version " + (version ? version_text(*version) : L"unknown") + L", " +
                      bitness_name(machine);
  if (!missing.empty()) {
    return problem(text + L", lacks " + missing + L": it is not this package's tekvo_DLL.dll. Put that one in its place.");
  }
  if (!version || *version != kHostVersion) {
    return problem(text + L"; this tekvo_query is version " + version_text(kHostVersion) +
                   L". Use the tekvo_query.exe and tekvo_DLL.dll of one package.");
  }
  if (machine != host_machine()) {
    return problem(text + L"; this tekvo_query is " + bitness_name(host_machine()) + L".");
  }
  return ok(text + L", as this tekvo_query");
}

// --- directory: the current directory ----------------------------------------

// Returns the name by which the check calls the Windows folder that the
// directory is, or nothing when the directory is none of them.
std::optional<std::wstring> windows_folder_name(const std::wstring& directory) {
  const std::wstring path = comparable_path(directory);
  const struct {
    std::wstring folder;
    const wchar_t* name;
  } folders[] = {
      {system_text(GetSystemDirectoryW), L"the Windows system folder"},
      // 32-bit Windows has no such folder: the call fails and the path stays
      // empty.
      {system_text(GetSystemWow64DirectoryW), L"the Windows system folder of 32-bit programs"},
      {system_text(GetWindowsDirectoryW), L"the Windows folder"},
  };
  for (const auto& folder : folders) {
    const std::wstring compared = comparable_path(folder.folder);
    if (path.size() == compared.size() && lies_in(path, compared)) return folder.name;
  }
  return std::nullopt;
}

// Returns the Program Files folder that the directory lies in, or nothing.
// All three variables are asked, since on 64-bit Windows it takes them all to
// name both folders, to a 32-bit program as to a 64-bit one.
std::optional<std::wstring> program_files_folder(const std::wstring& directory) {
  const std::wstring path = comparable_path(directory);
  for (const wchar_t* variable : {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432"}) {
    const std::wstring folder = environment_variable(variable);
    if (lies_in(path, comparable_path(folder))) return folder;
  }
  return std::nullopt;
}

Finding check_directory(const Setup& setup) {
  const std::wstring& directory = setup.directory;
  const std::optional<std::wstring>& windows_folder = setup.windows_folder;
  if (windows_folder) {
    const std::wstring start_in = L"\u8D77\u59CB\u4F4D\u7F6E";  // "Start in" in a Chinese Windows
    return problem(directory + L" is " + *windows_folder + L". A service starts in the Windows system folder, and a host " +
                   L"that does not set its current directory looks for the tool and data\\temp.log where it was " +
                   L"started, here: without the tool here, every call answers " + cannot_open() + L". Let the host " +
                   L"set its current directory to the tool's folder before its calls: SetCurrentDirectory in its " +
                   L"code (a service has to do it in its own code), or the working-directory setting of a " +
                   L"shortcut (\"Start in\"" + (fits_output(start_in) ? L", " + start_in : std::wstring()) +
                   L") or of the Visual Studio debugger.");
  }
  if (const std::optional<std::wstring> folder = program_files_folder(directory)) {
    // UAC file virtualization keeps the long path after the drive under the VirtualStore.
    const std::wstring long_directory = comparable_path(directory);
    const bool drive = long_directory.size() >= 2 && long_directory[1] == L':';
    const std::wstring virtual_store = L"%LOCALAPPDATA%\\VirtualStore" + long_directory.substr(drive ? 2 : 0);
    const bool is_folder = long_directory.size() == comparable_path(*folder).size();
    return problem(directory + (is_folder ? L" is a Program Files folder" : L" lies under " + *folder) +
                   L": a program without administrator rights cannot write there. With UAC file virtualization, " +
                   L"the tool's data\\temp.log may land in the user's VirtualStore instead, as " + virtual_store +
                   L"\\data\\temp.log, where the DLL may not find it, and every call then answers " + cannot_open() +
                   L"; a probe file there may seem to write fine for this very reason. Use a working directory " +
                   L"outside Program Files, for example under C:\\ProgramData or the user's folders.");
  }
  return ok(directory + L", neither a Windows folder nor under Program Files");
}

// --- tool: the export tool in the current directory --------------------------

// Returns a sentence that offers the stand-in tool for a trial call, where
// the package puts it: beside this program, in stand-in\. Returns the empty
// text when it is not there.
std::wstring stand_in_offer(const std::wstring& directory) {
  const std::wstring stand_in = directory_of(module_path(nullptr)) + L"\\stand-in\\tekvo_exp_cmd.exe";
  const DWORD attributes = GetFileAttributesW(stand_in.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
  return L" To try a call without the export tool, copy the stand-in " + stand_in + L" into " + directory +
         L": it answers each call with its operation and arguments.";
}

// Checks the export tool in the current directory. In a Windows folder the
// tool does not belong, so that the advice there is to leave it.
Finding check_tool(const Setup& setup) {
  const std::wstring& directory = setup.directory;
  const bool in_windows_folder = setup.windows_folder.has_value();
  const std::wstring path = full_path(kToolPath);
  const DWORD attributes = GetFileAttributesW(kToolPath);
  const std::wstring advice =
      in_windows_folder ? L" Let the host run in the tool's directory instead (see the directory line)."
                        : L" Put the export tool tekvo_exp_cmd.exe in " + directory +
                              L", the current directory of the host, or run the host from the tool's directory.";
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return problem(L".\\tekvo_exp_cmd.exe missing: every call answers " + cannot_open() + L"." + advice +
                   (in_windows_folder ? std::wstring() : stand_in_offer(directory)));
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return problem(path + L" is a directory, not a program: every call answers " + cannot_open() + L"." + advice);
  }
  std::vector<unsigned char> bytes;
  DWORD error = 0;
  bool whole = false;
  if (!read_file_start(path, kLargestCheckedProgram, bytes, error, &whole)) {
    return problem(path + L" cannot be read (" + error_text(error) + L"): its start may fail, and every call then " +
                   L"answers " + cannot_open() + L". Let the host's user read and run it.");
  }
  const ProgramFile program = read_program_start(bytes, whole);
  if (program.kind == ProgramFile::Kind::damaged) {
    return problem(path + L" is cut short or damaged: " + std::wstring(program.damage.begin(), program.damage.end()) +
                   L". Windows may refuse to start it, and every call then answers " + cannot_open() +
                   L". Put a whole copy of the export tool in its place.");
  }
  if (program.kind == ProgramFile::Kind::not_a_program || program.headers.is_dll) {
    return problem(path + L" is not a Windows program: its start fails and every call answers " + cannot_open() + L"." +
                   advice);
  }
  const std::wstring bitness = bitness_name(program.headers.machine);
  if (!runs_here(program.headers.machine)) {
    return problem(path + L" is a " + bitness + L" program, which this Windows cannot run: every call answers " +
                   cannot_open() + L". Use the export tool built for this Windows.");
  }
  const std::string level = program_execution_level(program, path);
  if (level == "requireAdministrator" || level == "highestAvailable") {
    return problem(path + L" asks for administrator rights in its manifest (level \"" +
                   std::wstring(level.begin(), level.end()) +
                   L"\"): the shell would ask for elevation; a hidden start in a service waits for ever. Use a " +
                   L"build of the tool whose manifest asks for asInvoker, or none.");
  }
  // The DLL starts the tool by the path that tool_start_directory gives, and
  // the shell starts no program by a longer one than kLongestStartedPath.
  std::size_t start_length = 0;
  wchar_t* const start_directory = platform::tool_start_directory(directory.c_str(), directory.size(), std::wcslen(kToolFile), start_length);
  if (start_directory != nullptr) {
    const std::wstring started = std::wstring(start_directory, start_length) + L"\\" + kToolFile;
    platform::release_memory(start_directory);
    return ok(path + L", a " + bitness + L" Windows program, started by the short path " + started +
              L", since its own path is too long for the shell");
  }
  if (path.size() > platform::kLongestStartedPath) {
    const std::size_t longest_directory = platform::kLongestStartedPath - 1 - std::wcslen(kToolFile);
    return problem(path + L" is " + std::to_wstring(path.size()) + L" characters long, and the shell starts no " +
                   L"program by a path of " + std::to_wstring(MAX_PATH) + L" or more; this directory has no " +
                   L"short (8.3) path that would fit: every call answers " + cannot_open() + L". Let the host " +
                   L"work in a directory whose path has at most " + std::to_wstring(longest_directory) +
                   L" characters.");
  }
  if (!whole) {
    return ok(path + L", a " + bitness + L" Windows program of more than " +
              std::to_wstring(kLargestCheckedProgram / (1024 * 1024)) + L" MiB, read no further than its headers");
  }
  return ok(path + L", a " + bitness + L" Windows program");
}

// --- data: the data folder the tool writes its result file in ----------------

// Creates and deletes a probe file in the directory; returns a problem text,
// or nothing when both worked.
std::optional<std::wstring> probe_writing(const std::wstring& directory) {
  const std::wstring probe = std::wstring(kDataPath) + L"\\tekvo_query_probe_" + std::to_wstring(GetCurrentProcessId()) +
                             L".tmp";
  const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY,
                                  nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return directory + L" cannot be written in (" + error_text(error) + L"): the tool cannot write data\\temp.log " +
           L"and every call answers " + cannot_open() + L". Let the host's user write there.";
  }
  DWORD written = 0;
  const bool wrote = WriteFile(file, "probe", 5, &written, nullptr) != 0 && written == 5;
  const DWORD write_error = wrote ? ERROR_SUCCESS : GetLastError();
  CloseHandle(file);
  const bool deleted = DeleteFileW(probe.c_str()) != 0;
  const DWORD delete_error = deleted ? ERROR_SUCCESS : GetLastError();
  if (!wrote) {
    return directory + L" takes no data (" + error_text(write_error) + L"): the tool cannot write data\\temp.log " +
           L"and every call answers " + cannot_open() + L". Make room on the disk.";
  }
  if (!deleted) {
    return L"files in " + directory + L" cannot be deleted (" + error_text(delete_error) +
           L"): each result file stays and answers the later calls whose tool writes none. Let the host's user " +
           L"delete there.";
  }
  return std::nullopt;
}

// Returns what --check tells of a data\ that is a link (a junction or a
// symbolic link): where it leads, or that it leads nowhere that opens.
std::wstring data_link_text(const std::wstring& path) {
  const HANDLE data = CreateFileW(kDataPath, FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  std::wstring target;
  if (data != INVALID_HANDLE_VALUE) {
    target = final_path_of(data);
    CloseHandle(data);
  }
  if (target.empty()) return path + L" is a link (junction or symbolic link) whose target cannot be opened";
  return path + L" is a link (junction or symbolic link) to " + target + L"\\";
}

Finding check_data(const Setup& setup) {
  const std::wstring& directory = setup.directory;
  const std::wstring path = directory + L"\\data\\";
  const DWORD attributes = GetFileAttributesW(kDataPath);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return problem(directory + L"\\data is a file, not a directory: the tool cannot write data\\temp.log and every " +
                   L"call answers " + cannot_open() + L". Move that file away.");
  }
  const bool made = attributes == INVALID_FILE_ATTRIBUTES;
  if (made && !CreateDirectoryW(kDataPath, nullptr)) {
    const DWORD error = GetLastError();
    return problem(path + L" is missing and cannot be made (" + error_text(error) + L"): the tool cannot write " +
                   L"data\\temp.log and every call answers " + cannot_open() + L". Make it, writable for the host's user.");
  }
  const std::optional<std::wstring> trouble = probe_writing(path);
  // The directory was not there before the check, so it is not left behind.
  if (made) RemoveDirectoryW(kDataPath);
  if (!made && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    const std::wstring link = data_link_text(path);
    if (trouble) return problem(link + L"; " + *trouble);
    return ok(link + L", which can be written in; calls in every directory whose data\\ leads there take turns, "
                     L"as calls in one directory do");
  }
  if (trouble) return problem(*trouble);
  if (made) return ok(path + L" is not there yet; it can be made and written in (the tool has to make it)");
  return ok(path + L" can be written in");
}

// --- leftover: a result file left over ---------------------------------------

Finding check_leftover(const Setup& /*setup*/) {
  // A pipe or a device has no attributes to find under Wine; only the open
  // that a call makes tells it from no file at all.
  const DWORD attributes = GetFileAttributesW(kResultFilePath);
  const std::wstring path = full_path(kResultFilePath);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return problem(path + L" is a directory: the tool cannot write its file there and every call answers " +
                   cannot_open() + L". Remove that directory.");
  }
  const Explanation explanation = explain_result_file(kResultFilePath);
  if (!explanation.opened && explanation.open_error == ERROR_BAD_FILE_TYPE) {
    return problem(path + L" is not a file on disk (a pipe, a device or a link to one): every call answers " +
                   cannot_open() + L" at once. Remove it.");
  }
  if (attributes == INVALID_FILE_ATTRIBUTES) return ok(L"no data\\temp.log left over");
  if (!explanation.opened) {
    return problem(path + L" is there and cannot be opened (" + error_text(explanation.open_error) +
                   L"): while that lasts, every call answers " + cannot_open() +
                   L". Close the program that holds it, then delete it.");
  }
  std::wstring answer = shown_bytes(explanation.answer);
  if (explanation.has_answer_line()) {
    answer = L"line " + std::to_wstring(explanation.report.answer_line) + L": " + answer;
  } else {
    answer += L" (" + reading_end_text(explanation) + L")";
  }
  return problem(L"a call whose tool writes no file returns this file's answer, " + answer + L". Delete " + path +
                 L"; tekvo_query --explain data\\temp.log tells why this answer.");
}

// --- arguments: the code page of a host's arguments --------------------------

// Returns a code page's number and name, "936 (ANSI/OEM - Simplified Chinese
// GBK)", or nothing when Windows does not know it.
std::optional<std::wstring> code_page_text(UINT code_page) {
  CPINFOEXW info{};
  if (!GetCPInfoExW(code_page, 0, &info)) return std::nullopt;
  // The name starts with the number already: "936  (ANSI/OEM - ...)".
  std::wstring_view name(info.CodePageName);
  while (!name.empty() && (iswdigit(name.front()) != 0 || name.front() == L' ')) name.remove_prefix(1);
  std::wstring shown_name;
  if (!name.empty()) shown_name = name.front() == L'(' ? L" " + std::wstring(name) : L" (" + std::wstring(name) + L")";
  return std::to_wstring(info.CodePage) + shown_name;
}

Finding check_arguments(const Setup& /*setup*/) {
  const std::optional<std::wstring> code_page = code_page_text(CP_THREAD_ACP);
  if (!code_page) {
    const DWORD error = GetLastError();
    return problem(L"the calling thread's ANSI code page cannot be told (" + error_text(error) +
                   L"): a host's arguments may reach the tool changed.");
  }
  return ok(L"read in the calling thread's ANSI code page, here " + *code_page +
            L"; a host passes them in that code page");
}

// --- notices: where the DLL's notices go -------------------------------------

// The DLL writes its notices in GBK, which is code page 936.
constexpr UINT kNoticeCodePage = 936;

// Returns what the console's output code page makes of the GBK notices, as
// the end of the notices line.
std::wstring console_code_page_text() {
  const UINT code_page = GetConsoleOutputCP();
  const std::wstring shown = code_page_text(code_page).value_or(std::to_wstring(code_page));
  if (code_page == kNoticeCodePage) {
    return L"; its output code page is " + shown + L", in which the GBK notices read right";
  }
  const std::wstring gbk = std::to_wstring(kNoticeCodePage);
  return L"; its output code page is " + shown + L": the GBK notices show garbled there (as after chcp 65001, for " +
         L"example); they read right in code page " + gbk + L" (chcp " + gbk + L")";
}

Finding check_notices(const Setup& /*setup*/) {
  // The notices show only on a console, and a GUI host has none: every line
  // but the console's says so.
  const std::wstring gui_host = L"; a GUI host has no console: its notices go nowhere unless its standard output is "
                                L"redirected";
  const std::wstring dropped = L": the DLL's notices are dropped, its answers are not affected" + gui_host;
  // The DLL took this handle when it was loaded, and nothing here changes it,
  // so it is the one the DLL's notices go to.
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return ok(L"no standard output" + dropped);
  SetLastError(ERROR_SUCCESS);
  const DWORD type = GetFileType(output);
  DWORD mode = 0;
  switch (type) {
    case FILE_TYPE_CHAR:
      if (GetConsoleMode(output, &mode)) {
        return ok(L"standard output is the console: the DLL's notices appear there" + console_code_page_text());
      }
      return ok(L"standard output is a device that is not a console, such as NUL: the DLL's notices go there" +
                gui_host);
    case FILE_TYPE_DISK: {
      const std::wstring path = final_path_of(output);
      return ok(L"standard output is the file " + (path.empty() ? L"(name unknown)" : path) +
                L": the DLL's notices are written into it" + gui_host);
    }
    case FILE_TYPE_PIPE:
      return ok(L"standard output is a pipe: the DLL's notices go to the program that reads it, and are dropped once "
                L"it has gone" + gui_host);
    default: {
      const DWORD error = GetLastError();
      return ok(L"standard output is not a usable handle (" + error_text(error) + L")" + dropped);
    }
  }
}

// --- limit: the wait limit of a host's environment ----------------------------

// A host started with TEKVO_DLL_WAIT_LIMIT has that limit until it sets one;
// this program reads the variable as the DLL does, from the environment it
// was started with.
Finding check_wait_limit(const Setup& /*setup*/) {
  char16_t value[kWaitLimitTextRoom];
  const std::size_t length = platform::read_environment_variable(kWaitLimitVariable, value, kWaitLimitTextRoom);
  const std::wstring no_limit = L"a call waits without a limit unless its host sets one";
  if (length == 0) return ok(L"TEKVO_DLL_WAIT_LIMIT is not set: " + no_limit);
  const std::wstring fix = L". Set it to whole milliseconds, digits only (30000 for 30 s), or remove it";
  if (length == kWaitLimitTextRoom) {
    return problem(L"TEKVO_DLL_WAIT_LIMIT holds " + std::to_wstring(kWaitLimitTextRoom) +
                   L" characters or more, which is not a limit: " + no_limit + fix);
  }
  const std::wstring shown = L"\"" + std::wstring(value, value + length) + L"\"";
  unsigned long limit = 0;
  if (!parse_wait_limit({value, length}, limit)) {
    return problem(L"TEKVO_DLL_WAIT_LIMIT is " + shown + L", which is not a limit: " + no_limit + fix);
  }
  if (limit == 0) return ok(L"TEKVO_DLL_WAIT_LIMIT is " + shown + L", no limit: " + no_limit);
  return ok(L"TEKVO_DLL_WAIT_LIMIT is " + shown + L": a call gives up after " + std::to_wstring(limit) +
            L" ms unless its host sets another limit");
}

// The checks in the order of the report, each by the name it shows.
constexpr struct {
  const char* name;
  Finding (*check)(const Setup&);
} kChecks[] = {
    {"dll", check_library},     {"directory", check_directory}, {"tool", check_tool},
    {"data", check_data},       {"leftover", check_leftover},   {"arguments", check_arguments},
    {"notices", check_notices}, {"limit", check_wait_limit},
};

}  // namespace

int check_setup() {
  Setup setup{current_directory(), std::nullopt};
  setup.windows_folder = windows_folder_name(setup.directory);
  std::vector<CheckResult> results;
  for (const auto& check : kChecks) results.push_back({check.name, check.check(setup)});
  return report_checks(setup.directory, results);
}

}  // namespace tekvo::query
