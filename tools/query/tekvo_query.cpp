// tekvo_query runs one query operation of tekvo_DLL.dll from the command line
// and prints its answer, checks a host's setup, and explains a result file.
//
//   tekvo_query OPERATION [ARG ...]    run OPERATION with the given arguments
//   tekvo_query --wait-limit MS OPERATION [ARG ...]
//                                      the same, the DLL's wait limit set first
//   tekvo_query --check                check the setup in the current directory
//   tekvo_query --explain FILE         apply the answer rule to FILE
//   tekvo_query --trace FILE           summarise the trace file FILE
//   tekvo_query --list                 the ten operations and their argument counts
//   tekvo_query --help                 the usage text
//
// The arguments are read as UTF-16 and handed to the DLL in the calling
// thread's ANSI code page; one that the code page cannot represent is refused
// rather than sent with '?' in its place. After a call it prints the DLL's
// record of the call's cause on standard error.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <limits>
#include <string>
#include <vector>

#include "check_setup.h"
#include "explain.h"
#include "operation_call.h"
#include "query_library.h"
#include "query_operations.h"
#include "trace_summary.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kLoadError = 3;

void print_usage(std::FILE* stream) {
  std::fputs(
      "usage: tekvo_query OPERATION [ARG ...]\n"
      "       tekvo_query --wait-limit MS OPERATION [ARG ...]\n"
      "       tekvo_query --check\n"
      "       tekvo_query --explain FILE\n"
      "       tekvo_query --trace FILE\n"
      "       tekvo_query --list\n"
      "       tekvo_query --help\n"
      "\n"
      "OPERATION [ARG ...]  runs OPERATION of tekvo_DLL.dll in the current directory and\n"
      "                     prints its answer, and the DLL's record of the call's cause\n"
      "                     (tekvo_last_cause) on standard error.\n"
      "--wait-limit MS      sets the DLL's wait limit (tekvo_set_wait_limit) to MS\n"
      "                     milliseconds, a whole number, before the call; 0 means no\n"
      "                     limit, the default. A call that does not get its turn in the\n"
      "                     directory, or whose tool does not end, within MS answers\n"
      "                     {\"code\": \"-4\"} with its notice; the tool is then ended.\n"
      "--check              checks what the calls of a host in the current directory need:\n"
      "                     the DLL (path, version, bitness), the current directory (not a\n"
      "                     Windows folder, not under Program Files), .\\tekvo_exp_cmd.exe,\n"
      "                     data\\, a leftover data\\temp.log, the code page of the arguments\n"
      "                     and where the DLL's notices go (on a console, in which code\n"
      "                     page). One line per point, \"ok\" or\n"
      "                     \"problem\" with what to do; exit status 0 when nothing is a\n"
      "                     problem, 1 otherwise.\n"
      "--explain FILE       reads FILE as a call reads data\\temp.log, without deleting it,\n"
      "                     and prints the answer line a call would return (its number and\n"
      "                     bytes) or the status text and notice, and why the reading ended.\n"
      "                     Exit status 0 for an answer line, 1 for a status text.\n"
      "--trace FILE         summarises the trace file FILE that the DLL wrote where\n"
      "                     TEKVO_DLL_TRACE named it: the calls by status and cause, the\n"
      "                     slowest, the directories, and the first and last time. Exit\n"
      "                     status 0, or 1 when FILE cannot be read.\n"
      "--list               lists the ten operations and their argument counts.\n"
      "\n"
      "Bytes are shown as the stand-in tool's answers file writes them: printable ASCII\n"
      "as itself; \\r, \\n, \\t, \\0 and \\\\ for CR, LF, tab, NUL and backslash; \\xHH for\n"
      "every other byte (GBK and other bytes of 0x80 and above included); a blank at\n"
      "either end as \\x20. Usage errors exit with status 2.\n",
      stream);
}

void print_operations() {
  for (const tekvo::QueryOperation& operation : tekvo::kQueryOperations) {
    std::printf("%-20s %u\n", operation.name, static_cast<unsigned>(operation.argument_count));
  }
}

const tekvo::QueryOperation* find_operation(const wchar_t* name) {
  for (const tekvo::QueryOperation& operation : tekvo::kQueryOperations) {
    const char* a = operation.name;
    const wchar_t* b = name;
    while (*a != 0 && static_cast<wchar_t>(*a) == *b) ++a, ++b;
    if (*a == 0 && *b == 0) return &operation;
  }
  return nullptr;
}

// Reads a whole number of milliseconds, in decimal digits only, that the
// DLL's unsigned long (32 bits on Windows) holds; returns false for anything
// else.
bool parse_milliseconds(const wchar_t* text, unsigned long& milliseconds) {
  if (*text == 0) return false;
  unsigned long long value = 0;
  for (; *text != 0; ++text) {
    if (*text < L'0' || *text > L'9') return false;
    value = value * 10 + static_cast<unsigned>(*text - L'0');
    if (value > std::numeric_limits<unsigned long>::max()) return false;
  }
  milliseconds = static_cast<unsigned long>(value);
  return true;
}

// Converts the argument to the calling thread's ANSI code page; returns false
// when a character has no exact counterpart there, so that no argument
// reaches the tool with '?' in its place.
bool to_thread_ansi(const wchar_t* text, std::string& out) {
  const UINT code_page = CP_THREAD_ACP;
  CPINFOEXW info{};
  const bool utf8 = GetCPInfoExW(code_page, 0, &info) && (info.CodePage == CP_UTF8 || info.CodePage == CP_UTF7);
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* used_default_out = utf8 ? nullptr : &used_default;
  const int size = WideCharToMultiByte(code_page, flags, text, -1, nullptr, 0, nullptr, used_default_out);
  if (size <= 0 || used_default) return false;
  out.assign(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page, flags, text, -1, out.data(), size, nullptr, used_default_out);
  out.resize(static_cast<std::size_t>(size) - 1);
  // The second conversion sets used_default through used_default_out.
  // cppcheck-suppress knownConditionTrueFalse
  return !used_default;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    print_usage(stderr);
    return kUsageError;
  }
  if (std::wcscmp(argv[1], L"--help") == 0 || std::wcscmp(argv[1], L"-h") == 0) {
    print_usage(stdout);
    return 0;
  }
  if (std::wcscmp(argv[1], L"--list") == 0) {
    print_operations();
    return 0;
  }
  if (std::wcscmp(argv[1], L"--check") == 0) {
    if (argc != 2) {
      std::fputs("tekvo_query: --check takes no arguments\n", stderr);
      return kUsageError;
    }
    return tekvo::query::check_setup();
  }
  if (std::wcscmp(argv[1], L"--explain") == 0) {
    if (argc != 3) {
      std::fputs("tekvo_query: --explain needs one FILE\n", stderr);
      return kUsageError;
    }
    return tekvo::query::explain_command(argv[2]);
  }
  if (std::wcscmp(argv[1], L"--trace") == 0) {
    if (argc != 3) {
      std::fputs("tekvo_query: --trace needs one FILE\n", stderr);
      return kUsageError;
    }
    return tekvo::query::trace_command(argv[2]);
  }
  // The operation's name is argv[first], its arguments follow it.
  int first = 1;
  bool wait_limit_given = false;
  unsigned long wait_limit = 0;
  if (std::wcscmp(argv[1], L"--wait-limit") == 0) {
    if (argc < 4) {
      std::fputs("tekvo_query: --wait-limit needs MS and an OPERATION\n", stderr);
      return kUsageError;
    }
    if (!parse_milliseconds(argv[2], wait_limit)) {
      std::fprintf(stderr,
                   "tekvo_query: --wait-limit needs a whole number of milliseconds from 0 to %lu, not \"%ls\"\n",
                   std::numeric_limits<unsigned long>::max(), argv[2]);
      return kUsageError;
    }
    wait_limit_given = true;
    first = 3;
  }
  const tekvo::QueryOperation* operation = find_operation(argv[first]);
  if (operation == nullptr) {
    std::fprintf(stderr, "tekvo_query: unknown operation \"%ls\"; --list shows the ten operations\n", argv[first]);
    return kUsageError;
  }
  const auto given = static_cast<std::size_t>(argc - first - 1);
  if (given != operation->argument_count) {
    std::fprintf(stderr, "tekvo_query: %s takes %u argument%s, %u given\n", operation->name,
                 static_cast<unsigned>(operation->argument_count), operation->argument_count == 1 ? "" : "s",
                 static_cast<unsigned>(given));
    return kUsageError;
  }
  std::vector<std::string> arguments(given);
  for (std::size_t i = 0; i < given; ++i) {
    if (!to_thread_ansi(argv[first + 1 + static_cast<int>(i)], arguments[i])) {
      std::fprintf(stderr, "tekvo_query: argument %u holds a character that the thread's ANSI code page cannot represent\n",
                   static_cast<unsigned>(i + 1));
      return kUsageError;
    }
  }
  std::vector<const char*> pointers;
  pointers.reserve(arguments.size());
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());

  const HMODULE library = tekvo::query::load_query_library();
  if (library == nullptr) {
    std::fprintf(stderr, "tekvo_query: cannot load tekvo_DLL.dll (error %lu)\n", GetLastError());
    return kLoadError;
  }
  const FARPROC address = GetProcAddress(library, operation->name);
  if (address == nullptr) {
    std::fprintf(stderr, "tekvo_query: tekvo_DLL.dll has no export %s\n", operation->name);
    return kLoadError;
  }
  if (wait_limit_given) {
    const FARPROC set_wait_limit = GetProcAddress(library, tekvo::kSetWaitLimitExport);
    if (set_wait_limit == nullptr) {
      std::fprintf(stderr, "tekvo_query: tekvo_DLL.dll has no export %s (a DLL older than the wait limit)\n",
                   tekvo::kSetWaitLimitExport);
      return kLoadError;
    }
    tekvo::call_set_wait_limit(reinterpret_cast<void*>(set_wait_limit), wait_limit);
  }
  char* answer =
      tekvo::call_operation(*operation, reinterpret_cast<void*>(address), pointers.data(), pointers.size());
  // The notices the DLL may have written went straight to the handle, past
  // this program's buffered output, so the answer is written after the call
  // and flushed at once, which keeps it after them.
  std::fwrite(answer, 1, std::strlen(answer), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  HeapFree(GetProcessHeap(), 0, answer);
  // A DLL older than the record of the cause has no such export.
  const FARPROC last_cause = GetProcAddress(library, tekvo::kLastCauseExport);
  if (last_cause != nullptr) {
    char* const cause = tekvo::call_last_cause(reinterpret_cast<void*>(last_cause));
    std::fprintf(stderr, "%s\n", cause);
    HeapFree(GetProcessHeap(), 0, cause);
  }
  return 0;
}
