/*
 * Loads the DLL under test with a chosen standard output, calls its exports by name, takes over
 * the heap blocks they return and prepares the directories its tool runs in. A load comes first:
 * it sets the module handle that export lookup and import hooks work on, and the capturing variant
 * also opens the reader that notices are taken from. A call then goes from the operation table to
 * the export's address, and its block ends in take_block, which checks and frees it. The rest
 * handles long paths, directory links, the limit variable and child processes, with other ways
 * where Wine differs from Windows.
 */
#include "windows_test_support.h"

#include <windows.h>
#include <psapi.h>
#include <shellapi.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

#include "answers_file.h"
#include "hex.h"
#include "operation_call.h"
#include "start_process.h"

namespace tekvo::test {
namespace fs = std::filesystem;

namespace {

// Nothing here resets this when a caller frees the DLL through library_handle(); the next load
// replaces it.
HMODULE library = nullptr;
// The file position of this handle marks how far the notices have been taken. load_library alone
// does not set it, so take_notices needs load_library_capturing_notices.
HANDLE notice_reader = INVALID_HANDLE_VALUE;

}  // namespace

// The reference points into kQueryOperations itself. An unknown name throws, so callers have no
// null case to handle.
const QueryOperation& query_operation(const std::string& name) {
  for (const QueryOperation& operation : kQueryOperations)
    if (name == operation.name) return operation;
  throw std::invalid_argument("no export " + name);
}

const WideQueryOperation& wide_query_operation(const std::string& name) {
  for (const WideQueryOperation& operation : kWideQueryOperations)
    if (name == operation.name) return operation;
  throw std::invalid_argument("no wide export " + name);
}

fs::path binary_directory() { return this_program().parent_path(); }

void load_library_capturing_notices() {
  // Writer and reader are separate handles with separate file positions, so reading notices does
  // not move the place where the DLL writes next. The writer stays open because the DLL goes on
  // using it, and the file goes away with its last handle.
  const fs::path capture = unused_temporary_path(u"_notices.bin");
  const HANDLE writer = CreateFileW(capture.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  // FILE_SHARE_DELETE is required here: the writer was opened with delete on close, and Windows
  // refuses further opens of such a file that do not share deletion.
  notice_reader = CreateFileW(capture.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (writer == INVALID_HANDLE_VALUE || notice_reader == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot create the notice capture file");
  load_library(writer);
}

void load_library(void* standard_output) {
  // The library takes the standard output handle as it stands at load time;
  // the test program's own C runtime output keeps its original handle.
  const HANDLE original = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, standard_output);
  // The full path picks the DLL beside the test program rather than one on the search path. If the
  // DLL is still loaded, this just raises its reference count, and it keeps the output handle it
  // took before.
  library = LoadLibraryW((binary_directory() / L"tekvo_DLL.dll").c_str());
  // The handle goes back before the result is checked, so a failed load leaves the process's
  // standard output as it was.
  SetStdHandle(STD_OUTPUT_HANDLE, original);
  if (library == nullptr) throw std::runtime_error("cannot load tekvo_DLL.dll");
}

void* library_handle() { return library; }

// A missing export comes back as null, which call_operation_export turns into an exception.
void* export_address(const char* name) { return reinterpret_cast<void*>(GetProcAddress(library, name)); }

namespace {

// Returns the DLL's import address table entry for `function` of `module`,
// found by the names its import descriptors list.
void** import_entry(const char* module, const char* function) {
  // A module handle is the address the image is mapped at, and the offsets in its headers count
  // from there.
  auto* const base = reinterpret_cast<unsigned char*>(library);
  const auto* const dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* const nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       descriptor->Name != 0; ++descriptor) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + descriptor->Name), module) != 0) continue;
    // The two tables run in parallel. The loader has overwritten the entries of FirstThunk with
    // addresses, so the names are read from OriginalFirstThunk and both pointers advance together.
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
    auto* entries = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++entries) {
      // An import by ordinal carries no name, and its value would be misread as the offset of one.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* named = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(named->Name), function) == 0)
        return reinterpret_cast<void**>(&entries->u1.Function);
    }
  }
  throw std::runtime_error(std::string("the DLL does not import ") + function);
}

bool write_import_entry(void** entry, void* address) {
  DWORD protection = 0;
  // The table's page may be read-only once the DLL is loaded, so it is made writable for this one
  // store and then gets its earlier protection back.
  if (!VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &protection)) return false;
  *entry = address;
  // VirtualProtect fails without a place for the old protection, so the variable is passed again
  // although its new value is not used.
  VirtualProtect(entry, sizeof *entry, protection, &protection);
  return true;
}

}  // namespace

// Diverts the calls the DLL makes through its own import table; calls from the test program still
// reach the real function. Two hooks on the same function must end in reverse order, since each
// puts back the address it found.
ImportHook::ImportHook(const char* module, const char* function, void* replacement)
    : entry_(import_entry(module, function)) {
  original_ = *entry_;
  // A false result means that nothing was written, so the exception, which keeps the destructor
  // from running, leaves no entry to restore.
  if (!write_import_entry(entry_, replacement)) throw std::runtime_error("cannot write the import address table");
}

// The entry lies inside the loaded image, so the DLL must not be unloaded while a hook exists.
ImportHook::~ImportHook() { write_import_entry(entry_, original_); }

// Reads from where the last call stopped to the present end of the file. A call whose result is
// ignored therefore discards the notices so far, as tests do before the call they measure.
std::string take_notices() {
  std::string notices;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(notice_reader, buffer, sizeof buffer, &read, nullptr) && read > 0) notices.append(buffer, read);
  return notices;
}

namespace {

// One body serves the narrow and the wide exports. A wrong argument count or a missing export
// throws before call_operation gets an address.
template <typename Operation, typename Unit>
char* call_operation_export(const Operation& operation, const std::vector<const Unit*>& arguments) {
  if (arguments.size() != operation.argument_count) {
    throw std::invalid_argument(std::string("wrong argument count for ") + operation.name);
  }
  void* address = export_address(operation.name);
  if (address == nullptr) throw std::runtime_error(std::string("export missing: ") + operation.name);
  return call_operation(operation, address, arguments.data(), arguments.size());
}

}  // namespace

// The caller owns the returned block and passes it once to take_answer or take_block, which free
// it.
char* call_export(const std::string& name, const std::vector<const char*>& arguments) {
  return call_operation_export(query_operation(name), arguments);
}

char* call_wide_export(const std::string& name, const std::vector<const wchar_t*>& arguments) {
  return call_operation_export(wide_query_operation(name), arguments);
}

// Checks that the block belongs to the process heap and holds at least `size` bytes, then copies
// and frees it. The copy stops at the heap's own size: a block of 5 bytes asked for 8 fails the
// expectation and gives 5.
std::string take_block(char* block, std::size_t size) {
  if (block == nullptr) {
    ADD_FAILURE() << "the call returned null";
    return {};
  }
  // HeapSize reports failure as the largest SIZE_T, which would pass the size check below, so it
  // has an expectation of its own.
  const SIZE_T heap_size = HeapSize(GetProcessHeap(), 0, block);
  EXPECT_NE(heap_size, static_cast<SIZE_T>(-1)) << "not a block of the process heap";
  EXPECT_GE(heap_size, size);
  std::string bytes(block, heap_size != static_cast<SIZE_T>(-1) && heap_size < size ? heap_size : size);
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, block));
  return bytes;
}

std::string take_answer(char* block) {
  if (block == nullptr) {
    ADD_FAILURE() << "the call returned null";
    return {};
  }
  const std::string text(block);
  // The extra byte makes room for the NUL part of the check: the answer "ok" needs a block of at
  // least 3 bytes. The NUL is cut off again below.
  const std::string bytes = take_block(block, text.size() + 1);
  return bytes.substr(0, text.size());
}

#if defined(__i386__) || defined(_M_IX86)
// Calls `function` and measures how far the stack pointer has moved when it returns. A callee that
// leaves its arguments to the caller gives 0; one that removes three 4-byte arguments gives 12.
std::intptr_t argument_bytes_removed_by_callee(void* function, const char* const* arguments, std::size_t count,
                                               char** answer) {
  std::intptr_t removed = 0;
  char* result = nullptr;
  // EDI keeps the original stack pointer and ESI the one just before the call; both survive it, as
  // x86 callees preserve them. The loop pushes the last argument first, so that the first lies on
  // top. Restoring ESP from EDI at the end works whatever the callee removed.
  asm volatile(
      "movl %%esp, %%edi\n\t"
      "andl $-16, %%esp\n\t"
      "subl $4, %%esp\n\t"
      "1:\n\t"
      "testl %%ecx, %%ecx\n\t"
      "jz 2f\n\t"
      "decl %%ecx\n\t"
      "pushl (%%ebx,%%ecx,4)\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      "movl %%esp, %%esi\n\t"
      "call *%%edx\n\t"
      "movl %%esp, %%ecx\n\t"
      "subl %%esi, %%ecx\n\t"
      "movl %%edi, %%esp\n\t"
      : "=a"(result), "=c"(removed), "+d"(function)
      : "b"(arguments), "c"(count)
      : "esi", "edi", "memory", "cc");
  *answer = result;
  return removed;
}
#endif

// The prefix lifts the MAX_PATH limit but also turns off path normalization, so `path` must be
// absolute, with backslashes and without . or .. components.
fs::path with_long_prefix(const fs::path& path) { return L"\\\\?\\" + path.wstring(); }

// The first component is the length itself, which keeps directories of different lengths apart
// under one parent. If that already reaches `length`, nothing is added.
fs::path make_directory_of_length(const fs::path& parent, std::size_t length) {
  // The components stay short, since a Linux file system under Wine takes at
  // most 255 bytes in one.
  std::wstring path = parent.wstring() + L"\\" + std::to_wstring(length);
  while (path.size() < length) {
    // One place goes to the backslash. Splitting off 100 only when more than 120 remain leaves at
    // least 20 for the next component, never an empty one. From 40 to 300 characters: 100 gives
    // 141, 100 more give 242, and the last 57 give 300.
    const std::size_t rest = length - path.size() - 1;
    path += L"\\" + std::wstring(rest > 120 ? 100 : rest, L'd');
  }
  fs::create_directories(with_long_prefix(path));
  return path;
}

namespace {

// Removes what `directory` holds, through the long path prefix, which the
// standard library's directory functions do not take past MAX_PATH.
void remove_contents(const fs::path& directory) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((with_long_prefix(directory) / L"*").c_str(), &found);
  // A directory that is missing or cannot be listed counts as having nothing to remove.
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    // Following .. would climb out of the directory and delete what lies beside it.
    if (name == L"." || name == L"..") continue;
    const fs::path inner = with_long_prefix(directory / name);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      // The recursion gets the path without the prefix, since it adds its own. It runs first
      // because RemoveDirectoryW takes only empty directories.
      remove_contents(directory / name);
      RemoveDirectoryW(inner.c_str());
    } else {
      // DeleteFileW refuses a read-only file, so the attributes are reset first.
      SetFileAttributesW(inner.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(inner.c_str());
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

void remove_directory_of_length(const fs::path& parent, const fs::path& directory) {
  remove_contents(directory);
  // Climbs from the deepest directory up to `parent`, which stays. A level that still holds
  // something else is left in place by RemoveDirectoryW, and the root check ends the climb if
  // `parent` is not an ancestor.
  for (fs::path at = directory; at != parent && at.has_relative_path(); at = at.parent_path()) {
    RemoveDirectoryW(with_long_prefix(at).c_str());
  }
}

void WindowsWorkingDirectory::install_tool(const wchar_t* program) const {
  // copy_file throws if a tool is already there, so a directory takes one tool.
  fs::copy_file(binary_directory() / program, tool_path());
}

void WindowsWorkingDirectory::write_probe_script(const std::string& script) const {
  // Binary mode keeps each \n as it is. The temporary stream closes at the end of the statement,
  // so the script is complete before a call can start the tool, and it replaces an earlier script.
  std::ofstream(path() / L"probe_script.txt", std::ios::binary) << script;
}

void WindowsWorkingDirectory::write_answers_file(const std::string& answers) const {
  std::ofstream(path() / stand_in::kAnswersFileName, std::ios::binary) << answers;
}

// Moves the end of an existing file without writing the bytes in between, which makes sizes of
// many gigabytes practical. A size below the present one would cut the file short.
void WindowsWorkingDirectory::extend_result_file(unsigned long long size) const {
  const HANDLE file = CreateFileW(result_file_path().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  const bool extended = file != INVALID_HANDLE_VALUE && SetFilePointerEx(file, end, nullptr, FILE_BEGIN) &&
                        SetEndOfFile(file);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!extended) throw std::runtime_error("cannot extend the result file");
}

namespace {

// Returns the words CommandLineToArgvW makes of `command_line`, as the tool's
// shell functions would split it.
std::vector<std::u16string> shell_words_of(const std::u16string& command_line) {
  const std::wstring line(command_line.begin(), command_line.end());
  std::vector<std::u16string> words;
  int count = 0;
  // The array and its strings are one allocation, so the words are copied out before the single
  // LocalFree.
  if (wchar_t** split = CommandLineToArgvW(line.c_str(), &count)) {
    for (int i = 0; i < count; ++i) words.emplace_back(split[i], split[i] + std::wcslen(split[i]));
    LocalFree(split);
  }
  return words;
}

}  // namespace

std::u16string thread_code_page_text(const char* argument) {
  // Values below 0x10000, null among them, are integers in a pointer's place rather than addresses
  // of text, so they are not read.
  if (reinterpret_cast<std::uintptr_t>(argument) < 0x10000) return {};
  // With -1 as input length the count includes the NUL: "abc" gives 4, cut to 3 below. A failed
  // conversion gives 0, and the one-unit buffer then shrinks to an empty text.
  const int length = MultiByteToWideChar(CP_THREAD_ACP, 0, argument, -1, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
  MultiByteToWideChar(CP_THREAD_ACP, 0, argument, -1, text.data(), length);
  text.resize(text.size() - 1);
  return {text.begin(), text.end()};
}

// Reads the record and deletes it, so a later call finds one only if the tool has run again.
ProbeRecord WindowsWorkingDirectory::take_probe_record() const {
  ProbeRecord record;
  const fs::path file = path() / L"probe_record.txt";
  std::ifstream input(file);
  std::string key;
  std::string value;
  while (input >> key) {
    record.present = true;
    if (key == "show_window") {
      input >> record.show_window;
      continue;
    }
    if (key == "priority_class") {
      input >> record.priority_class;
      continue;
    }
    if (key == "process_id") {
      input >> record.process_id;
      continue;
    }
    // An empty text has no hex digits: the value is the rest of the line.
    std::getline(input, value);
    // Reading the key stops before the space that follows it, so the space is still at the front
    // of the value.
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    const std::u16string text = units_of_hex<char16_t>(value);
    if (key == "command_line") record.command_line = text;
    if (key == "crt_argument") record.crt_arguments.push_back(text);
    if (key == "current_directory") record.current_directory = text;
  }
  // The stream must be closed first, as Windows would not delete the file while it is open here.
  input.close();
  std::error_code ignored;
  fs::remove(file, ignored);
  // CommandLineToArgvW turns an empty command line into the path of the running program, so an
  // absent record must not be split.
  if (record.present) record.shell_arguments = shell_words_of(record.command_line);
  return record;
}

namespace {

bool is_link(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would pass
  // for a link.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Makes `link`, an empty directory, a junction to `target` with the mount
// point record that Windows keeps for one.
bool make_junction(const fs::path& link, const fs::path& target) {
  // The record goes to the file system as raw bytes, so the order and sizes of its fields are
  // fixed. Offsets and lengths are in bytes, counted from the start of `names`.
  struct MountPointRecord {
    DWORD tag;
    WORD data_length;
    WORD reserved;
    WORD substitute_offset;
    WORD substitute_length;
    WORD print_offset;
    WORD print_length;
    wchar_t names[2048];
  } record{};
  const std::wstring substitute = L"\\??\\" + target.wstring();
  const std::wstring print = target.wstring();
  // The 2 stands for the NUL after each name; the zeroed record already holds both.
  if (substitute.size() + print.size() + 2 > std::size(record.names)) return false;
  std::copy(substitute.begin(), substitute.end(), record.names);
  std::copy(print.begin(), print.end(), record.names + substitute.size() + 1);
  record.tag = IO_REPARSE_TAG_MOUNT_POINT;
  record.substitute_length = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  record.print_offset = static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t));
  record.print_length = static_cast<WORD>(print.size() * sizeof(wchar_t));
  // Counts what follows the first 8 bytes: four WORDs and the names. For the target C:\t the
  // substitute name has 8 characters and the print name 4, so print_offset is 18, data_length is 8
  // + 14 * 2 = 36, and DeviceIoControl gets 44 bytes.
  record.data_length = static_cast<WORD>(4 * sizeof(WORD) + (substitute.size() + print.size() + 2) * sizeof(wchar_t));
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  // Opening a directory takes FILE_FLAG_BACKUP_SEMANTICS, and the other flag opens the directory
  // itself instead of following a link.
  const HANDLE directory = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  DWORD returned = 0;
  const bool set = directory != INVALID_HANDLE_VALUE &&
                   DeviceIoControl(directory, FSCTL_SET_REPARSE_POINT, &record, 8 + record.data_length, nullptr, 0,
                                   &returned, nullptr);
  if (directory != INVALID_HANDLE_VALUE) CloseHandle(directory);
  // Removing the directory after a failure frees the path for DirectoryLink's second attempt; ln
  // would otherwise put its link inside the directory.
  if (!set) RemoveDirectoryW(link.c_str());
  return set;
}

}  // namespace

std::string unix_path_of(const fs::path& path) {
  using UnixFileName = char*(__cdecl*)(const wchar_t*);
  // Wine's kernel32 exports this function and Windows's does not, so an empty result also tells
  // DirectoryLink that no Unix program can help.
  const auto unix_file_name =
      reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unix_file_name == nullptr) return {};
  char* const name = unix_file_name(path.c_str());
  if (name == nullptr) return {};
  std::string unix_path = name;
  HeapFree(GetProcessHeap(), 0, name);
  return unix_path;
}

bool run_unix_program(const wchar_t* program, const std::vector<std::string>& arguments,
                      const std::function<bool()>& done) {
  std::wstring command_line = program;
  for (const std::string& argument : arguments) {
    // The quotes keep an argument with spaces in one piece. Quotes within an argument are not
    // escaped, so callers pass none.
    const std::wstring wide = fs::u8path(argument).wstring();
    command_line += L" \"" + wide + L"\"";
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write to the command line, so it gets the string's own buffer.
  if (!CreateProcessW(program, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  // Wine runs a Unix program with no Windows process: it gives no process
  // handle, and the value it leaves as the thread handle is not this
  // process's to close (closing it once closed the process's directory of
  // named objects, and every later mutex and event failed).
  if (process.hProcess != nullptr) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // With no process to wait for, success is judged by the effect: `done` is polled for up to 200 *
  // 50 ms = 10 s and has the last word.
  for (int attempt = 0; attempt < 200 && !done(); ++attempt) Sleep(50);
  return done();
}

// Tries the Windows call first and falls back to ln under Wine. If neither works, made_ stays
// false and the destructor does nothing.
DirectoryLink::DirectoryLink(LinkKind kind, const fs::path& link, const fs::path& target) : link_(link) {
  made_ = kind == LinkKind::junction
              ? make_junction(link, target)
              : CreateSymbolicLinkW(link.c_str(), target.c_str(),
                                    SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
                    is_link(link);
  if (made_) return;
  const std::string unix_link = unix_path_of(link);
  const std::string unix_target = unix_path_of(target);
  if (unix_link.empty() || unix_target.empty()) return;
  // Wine maps Z: to the Unix root by default. made_by_wine_ records which way the link came about,
  // since the destructor has to remove it the same way.
  made_by_wine_ = made_ = run_unix_program(L"Z:\\bin\\ln", {"-s", "--", unix_target, unix_link},
                                           [this] { return is_link(link_); });
}

DirectoryLink::~DirectoryLink() {
  if (!made_) return;
  // Windows removes a junction or a directory's symbolic link as an empty
  // directory; Wine cannot remove a Unix symbolic link.
  if (!made_by_wine_) {
    RemoveDirectoryW(link_.c_str());
    return;
  }
  // Without -r, rm removes the link alone and leaves the target's contents.
  run_unix_program(L"Z:\\bin\\rm", {"-f", "--", unix_path_of(link_)},
                   [this] { return GetFileAttributesW(link_.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

// Wine 8 leaves PrivateUsage at 0; a live process always holds private
// memory, so a 0 means "not reported", and the committed private regions are
// counted instead.
long long private_bytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
  if (counters.PrivateUsage != 0) return static_cast<long long>(counters.PrivateUsage);
  long long total = 0;
  MEMORY_BASIC_INFORMATION region{};
  const char* address = nullptr;
  // Walks the address space region by region from address 0; VirtualQuery returns 0 beyond the
  // last region, which ends the loop.
  while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += static_cast<long long>(region.RegionSize);
    const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    // An end that is not above the present address has wrapped round at the top of the address
    // space, and the walk would start over.
    if (next <= address) break;
    address = next;
  }
  return total;
}

std::optional<std::wstring> limit_variable() {
  wchar_t value[64];
  // A variable that is unset and one that is empty both give length 0, and the last error tells
  // them apart. It is cleared first so that an old error is not taken for this call's.
  SetLastError(ERROR_SUCCESS);
  const DWORD length = GetEnvironmentVariableW(L"TEKVO_DLL_WAIT_LIMIT", value, 64);
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  // For a value that does not fit, the call returns the size it needs, 64 or more, and the result
  // is an empty text.
  return std::wstring(value, length < 64 ? length : 0);
}

// The old value is saved before the body replaces it. No value removes the variable, which is not
// the same as setting it to an empty text.
LimitVariable::LimitVariable(const std::optional<std::wstring>& value) : before_(limit_variable()) {
  SetEnvironmentVariableW(L"TEKVO_DLL_WAIT_LIMIT", value ? value->c_str() : nullptr);
}

LimitVariable::~LimitVariable() {
  SetEnvironmentVariableW(L"TEKVO_DLL_WAIT_LIMIT", before_ ? before_->c_str() : nullptr);
}

// Starts this same program again with the scenario's name and waits for it to end. The child
// inherits the environment, so a LimitVariable in force reaches it. The name is widened character
// by character, so it must be ASCII.
unsigned long run_child(const std::string& scenario) {
  const Process child({this_program(), L"--child " + std::wstring(scenario.begin(), scenario.end()), {},
                       std::nullopt, NORMAL_PRIORITY_CLASS});
  if (!child.started()) ADD_FAILURE() << "cannot start the child for " << scenario;
  return child.wait();
}

}  // namespace tekvo::test
