// These helpers give the Windows test program what it needs around the real
// DLL: the DLL loaded with standard output captured, the exports called by
// name, the returned blocks checked and freed, working directories with a
// tool in them, and the probe tool's record.
#ifndef TEKVO_TESTS_WINDOWS_WINDOWS_TEST_SUPPORT_H
#define TEKVO_TESTS_WINDOWS_WINDOWS_TEST_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hex.h"  // probe scripts carry their bytes as hex_of gives them
#include "query_operations.h"
#include "working_directory.h"

namespace tekvo::test {

// An ExportRow is a row of the export table as a host sees it: an export's
// ordinal and name.
struct ExportRow {
  unsigned ordinal;
  const char* name;
};
#define TEKVO_EXPORT_ROW(ordinal, name, ...) {ordinal, #name},
inline constexpr ExportRow kExportRows[] = {
    TEKVO_EXPORTS(TEKVO_EXPORT_ROW, TEKVO_EXPORT_ROW, TEKVO_EXPORT_ROW, TEKVO_EXPORT_ROW)};
#undef TEKVO_EXPORT_ROW

// Returns the query, or the wide query, of the table of that name.
const QueryOperation& query_operation(const std::string& name);
const WideQueryOperation& wide_query_operation(const std::string& name);

// Returns the directory of the test program, the DLL and the tools.
std::filesystem::path binary_directory();

// Loads tekvo_DLL.dll while the process's standard output handle is
// `standard_output`; the test program's own C runtime output is not affected.
void load_library(void* standard_output);
// Loads it with standard output pointing at a capture file, for take_notices.
void load_library_capturing_notices();
void* library_handle();
void* export_address(const char* name);

// An ImportHook points the loaded DLL's import of `function` from `module`
// (such as "KERNEL32.dll") at `replacement` for its lifetime, through the
// DLL's import address table, and puts the original back at its end, whatever
// the test did meanwhile.
class ImportHook {
 public:
  ImportHook(const char* module, const char* function, void* replacement);
  ~ImportHook();
  ImportHook(const ImportHook&) = delete;
  ImportHook& operator=(const ImportHook&) = delete;

  template <typename Function>
  Function original() const {
    return reinterpret_cast<Function>(original_);
  }

 private:
  void** entry_;
  void* original_;
};

// Returns everything the library has written to standard output since the
// last take.
std::string take_notices();

// Calls the named export, or wide export; `arguments` has exactly its
// argument count.
char* call_export(const std::string& name, const std::vector<const char*>& arguments);
char* call_wide_export(const std::string& name, const std::vector<const wchar_t*>& arguments);

// Checks that `block` is a block of the process heap of at least `size` bytes,
// returns its first `size` bytes and frees it as a host does.
std::string take_block(char* block, std::size_t size);
// Does the same for a block whose size the text decides: it returns the text
// up to its NUL.
std::string take_answer(char* block);

#if defined(__i386__) || defined(_M_IX86)
// Calls `function` with the `count` `arguments` pushed by hand, the last
// first, from a stack pointer 4 bytes below a multiple of 16, as some hosts
// leave it, and returns how many bytes of arguments the callee removed from
// the stack: all of them under stdcall, none under the C calling convention.
std::intptr_t argument_bytes_removed_by_callee(void* function, const char* const* arguments, std::size_t count,
                                               char** answer);
#endif

// Returns what the calling thread's code page makes of `argument`: the text a
// narrow export hands on; a null or low pointer gives the empty text.
std::u16string thread_code_page_text(const char* argument);

// A ProbeRecord holds what the probe tool recorded of its start.
struct ProbeRecord {
  bool present = false;
  std::u16string command_line;
  // The words CommandLineToArgvW makes of command_line.
  std::vector<std::u16string> shell_arguments;
  std::vector<std::u16string> crt_arguments;
  std::u16string current_directory;
  int show_window = -2;
  unsigned long priority_class = 0;
  unsigned long process_id = 0;
};

// A WindowsWorkingDirectory is a WorkingDirectory with what the Windows tests
// add to it: a test-only tool in place of the stand-in, the probe's script and
// record, the stand-in's answers file, and a sparse result file.
class WindowsWorkingDirectory : public WorkingDirectory {
 public:
  using WorkingDirectory::WorkingDirectory;

  // Copies the program of that name beside the test program in as
  // tekvo_exp_cmd.exe.
  void install_tool(const wchar_t* program) const;
  void install_probe() const { install_tool(L"tekvo_probe_tool.exe"); }
  void install_token_tool() const { install_tool(L"tekvo_token_tool.exe"); }
  void write_probe_script(const std::string& script) const;
  void write_answers_file(const std::string& answers) const;  // the stand-in's
  // Extends the result file to `size` bytes with NULs, which on the Linux side
  // of Wine make a sparse file that takes no room on disk.
  void extend_result_file(unsigned long long size) const;
  ProbeRecord take_probe_record() const;
};

// Returns `path` with the long path prefix "\\?\", through which a path past
// MAX_PATH is reached.
std::filesystem::path with_long_prefix(const std::filesystem::path& path);

// Makes a directory in `parent` whose full path is exactly `length` units
// long, through the long path prefix, and returns its path without it.
std::filesystem::path make_directory_of_length(const std::filesystem::path& parent, std::size_t length);

// Removes `directory` with what it holds and the directories above it up to
// `parent`, as make_directory_of_length made them, through the long path prefix.
void remove_directory_of_length(const std::filesystem::path& parent, const std::filesystem::path& directory);

// Returns the Unix path of `path` under Wine, or nothing elsewhere.
std::string unix_path_of(const std::filesystem::path& path);

// Runs the Unix program `program` (a path under Z:) with `arguments`, each
// quoted, and waits until `done` holds, 10 s at most; returns whether it
// holds. Wine's start of a Unix program gives nothing that waits for its end.
bool run_unix_program(const wchar_t* program, const std::vector<std::string>& arguments,
                      const std::function<bool()>& done);

// A DirectoryLink is a link made to a directory for the lifetime of the
// object. Windows makes a junction without any privilege and a symbolic link
// where the user may (developer mode or the privilege). Wine 8 makes neither:
// its CreateSymbolicLinkW returns success and makes nothing, and
// FSCTL_SET_REPARSE_POINT is not supported. Under Wine the link is then a Unix
// symbolic link, which Wine shows as a directory with
// FILE_ATTRIBUTE_REPARSE_POINT whose final path is the target's.
enum class LinkKind { junction, symbolic_link };

class DirectoryLink {
 public:
  DirectoryLink(LinkKind kind, const std::filesystem::path& link, const std::filesystem::path& target);
  ~DirectoryLink();
  DirectoryLink(const DirectoryLink&) = delete;
  DirectoryLink& operator=(const DirectoryLink&) = delete;
  // Tells whether the link is there.
  bool made() const { return made_; }
  // Tells whether it is a Unix symbolic link under Wine.
  bool made_by_wine() const { return made_by_wine_; }

 private:
  std::filesystem::path link_;
  bool made_ = false;
  bool made_by_wine_ = false;
};

// Returns this process's TEKVO_DLL_WAIT_LIMIT, or nothing when it is not set.
std::optional<std::wstring> limit_variable();

// A LimitVariable gives this process's TEKVO_DLL_WAIT_LIMIT a value, or
// none, for its lifetime, for the DLL's calls and the hosts it starts, and
// puts the value before it back.
class LimitVariable {
 public:
  explicit LimitVariable(const std::optional<std::wstring>& value);
  ~LimitVariable();
  LimitVariable(const LimitVariable&) = delete;
  LimitVariable& operator=(const LimitVariable&) = delete;

 private:
  std::optional<std::wstring> before_;
};

// Returns the process's private bytes, for a test that a block lost per call
// would make them grow.
long long private_bytes();

// Runs this test program again as `--child SCENARIO` in a fresh process of
// normal priority and returns its exit code.
unsigned long run_child(const std::string& scenario);
// Runs SCENARIO as the child's side; returns 0 when every check held.
int run_child_scenario(const std::string& scenario);

}  // namespace tekvo::test

#endif
