// This is the Windows platform layer: it carries out the library's calls with
// the functions that the host's Windows provides.
#include "platform.h"

#include <windows.h>
#include <shellapi.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "compose_tool_parameters.h"
#include "platform/platform.windows.h"

namespace tekvo::platform {

struct CallDirectory {
  // `path` is the current directory as the call found it, as
  // GetCurrentDirectoryW gives it, in a block of its own. Where the tool's
  // path in it is too long for the shell, `start_path` holds the directory's
  // short path in a block of its own, and the tool is started in and by it;
  // elsewhere it is null. The name of the data folder and the paths of the
  // tool and of the result file follow this record in the record's own block.
  // All are NUL-terminated.
  wchar_t* path;
  wchar_t* start_path;
  const wchar_t* data_folder;
  const wchar_t* tool_path;
  const wchar_t* result_path;
  std::size_t tool_path_length;
  // `locks` holds the locks of the directory and of its data folder in the
  // order they were taken; close_call_directory releases them in the reverse
  // order.
  HANDLE locks[4];
};

namespace {

template <typename Unit>
std::size_t length_of(const Unit* text) {
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// Writes the ASCII `text` at `out` in UTF-16, and returns where the writing
// ended.
wchar_t* widen(wchar_t* out, const char* text) {
  while (*text != '\0') *out++ = static_cast<unsigned char>(*text++);
  return out;
}

bool starts_with(const wchar_t* text, std::size_t length, const wchar_t* start) {
  for (std::size_t i = 0; start[i] != L'\0'; ++i) {
    if (i == length || text[i] != start[i]) return false;
  }
  return true;
}

HANDLE as_windows_handle(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

// Returns the milliseconds a wait may take to reach `deadline`, or INFINITE
// for none. A finite wait is cut to INFINITE - 1, since INFINITE itself would
// wait for ever.
DWORD milliseconds_until(std::uint64_t deadline) {
  if (deadline == kNoDeadline) return INFINITE;
  const std::uint64_t now = clock_milliseconds();
  if (deadline <= now) return 0;
  return deadline - now >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(deadline - now);
}

// A Windows call tells that it has no handle either with null or with
// INVALID_HANDLE_VALUE, depending on the call; both become kNoHandle.
Handle as_handle(HANDLE handle) {
  return handle == nullptr || handle == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<Handle>(handle);
}

// kept_standard_output is the standard output as it stood when the library
// was loaded, duplicated then, so that a host that closes its own handle and
// opens another object, which Windows may give the same value, never gets a
// notice in that object.
HANDLE kept_standard_output = nullptr;

// Writes `text` at `out` and returns where the writing ended.
wchar_t* append(wchar_t* out, const wchar_t* text, std::size_t length) {
  std::memcpy(out, text, length * sizeof(wchar_t));
  return out + length;
}

// Writes `directory`, a separator unless it already ends in one, `name` and a
// NUL at `out`; returns the units before the NUL.
std::size_t write_path_in(wchar_t* out, const wchar_t* directory, std::size_t length, const wchar_t* name) {
  wchar_t* end = append(out, directory, length);
  if (length == 0 || directory[length - 1] != L'\\') *end++ = L'\\';
  end = append(end, name, length_of(name));
  *end = L'\0';
  return static_cast<std::size_t>(end - out);
}

// A full path is opened as it is while it is short, and past MAX_PATH with
// the prefix that lifts that limit: "\\?\", or "\\?\UNC\" in place of the
// "\\" of a network path.
constexpr wchar_t kLongPrefix[] = L"\\\\?\\";
constexpr wchar_t kLongNetworkPrefix[] = L"\\\\?\\UNC\\";

// Writes the long path prefix of `directory` at `out`, unless it has one, and
// returns where the writing ended; a network path's "\\" is then left out of
// `directory` and `length`.
wchar_t* write_long_prefix(wchar_t* out, const wchar_t*& directory, std::size_t& length) {
  if (starts_with(directory, length, kLongPrefix)) return out;
  const bool network = starts_with(directory, length, L"\\\\");
  const wchar_t* const prefix = network ? kLongNetworkPrefix : kLongPrefix;
  if (network) {
    directory += 2;
    length -= 2;
  }
  return append(out, prefix, length_of(prefix));
}

// Writes the path of `name` in `directory` at `out` as it is opened.
void write_opened_path_in(wchar_t* out, const wchar_t* directory, std::size_t length, const wchar_t* name) {
  if (length + 1 + length_of(name) >= MAX_PATH) out = write_long_prefix(out, directory, length);
  write_path_in(out, directory, length, name);
}

// Takes the long path prefix off `path`, `length` units, in place: "\\?\UNC\"
// becomes the "\\" of a network path.
void drop_long_prefix(wchar_t* path, std::size_t& length) {
  std::size_t dropped = 0;
  if (starts_with(path, length, kLongNetworkPrefix)) {
    dropped = length_of(kLongNetworkPrefix) - 2;
    path[dropped] = L'\\';
    path[dropped + 1] = L'\\';
  } else if (starts_with(path, length, kLongPrefix)) {
    dropped = length_of(kLongPrefix);
  }
  length -= dropped;
  std::memmove(path, path + dropped, (length + 1) * sizeof(wchar_t));
}

// Returns the count of the bytes and the NUL as MultiByteToWideChar takes it.
// A string too long for that count gets 0, which MultiByteToWideChar refuses,
// so it converts to nothing.
int with_nul(std::size_t bytes) {
  return bytes >= static_cast<std::size_t>(INT_MAX) ? 0 : static_cast<int>(bytes) + 1;
}

std::size_t thread_ansi_utf16_length(const char* narrow, std::size_t bytes) noexcept {
  // Asked without room, the conversion counts the units, the NUL's too.
  const int units = MultiByteToWideChar(CP_THREAD_ACP, 0, narrow, with_nul(bytes), nullptr, 0);
  return units > 1 ? static_cast<std::size_t>(units) - 1 : 0;
}

std::size_t convert_thread_ansi_to_utf16(const char* narrow, std::size_t bytes, char16_t* out,
                                         std::size_t room) noexcept {
  const int request = room > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(room);
  const int units =
      MultiByteToWideChar(CP_THREAD_ACP, 0, narrow, with_nul(bytes), reinterpret_cast<wchar_t*>(out), request);
  return units > 1 ? static_cast<std::size_t>(units) - 1 : 0;
}

}  // namespace

const CodePage kThreadAnsiCodePage = {thread_ansi_utf16_length, convert_thread_ansi_to_utf16};

void keep_standard_output() noexcept {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE kept = nullptr;
  if (output != nullptr && output != INVALID_HANDLE_VALUE &&
      DuplicateHandle(GetCurrentProcess(), output, GetCurrentProcess(), &kept, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    kept_standard_output = kept;
  }
}

void release_standard_output() noexcept {
  if (kept_standard_output != nullptr) CloseHandle(kept_standard_output);
  kept_standard_output = nullptr;
}

bool write_standard_output(const char* bytes, std::size_t size) noexcept {
  const HANDLE output = kept_standard_output;
  if (output == nullptr) return false;
  while (size > 0) {
    DWORD written = 0;
    const DWORD request = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    if (!WriteFile(output, bytes, request, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

std::uint64_t clock_milliseconds() noexcept { return GetTickCount64(); }

namespace {

// environment_lock orders the exchanges of the environment among the threads
// of the process. It needs no set-up and holds nothing at an unload, which no
// thread may make while it is inside the library.
SRWLOCK environment_lock = SRWLOCK_INIT;

}  // namespace

std::size_t read_environment_variable(const char16_t* name, char16_t* value, std::size_t room) noexcept {
  const DWORD request = room > MAXDWORD ? MAXDWORD : static_cast<DWORD>(room);
  // GetEnvironmentVariableW answers the room it needs when the value does
  // not fit, and 0 when the variable is not set or is empty.
  const DWORD length =
      GetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(name), reinterpret_cast<wchar_t*>(value), request);
  return length < request ? length : room;
}

std::size_t exchange_environment_variable(const char16_t* name, const char16_t* value, char16_t* previous,
                                          std::size_t room) noexcept {
  AcquireSRWLockExclusive(&environment_lock);
  const std::size_t length = read_environment_variable(name, previous, room);
  SetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(name), reinterpret_cast<const wchar_t*>(value));
  ReleaseSRWLockExclusive(&environment_lock);
  return length;
}

UtcTime utc_time() noexcept {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  return UtcTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

// Sleep(0) would give way only to threads of the same priority or higher,
// and a caller runs at time-critical priority once its tool has started.
void pause_briefly() noexcept { Sleep(1); }

std::uint32_t current_thread_id() noexcept { return GetCurrentThreadId(); }

std::uint32_t current_process_id() noexcept { return GetCurrentProcessId(); }

std::uint32_t last_system_error() noexcept { return GetLastError(); }

void* allocate_memory(std::size_t size) noexcept { return HeapAlloc(GetProcessHeap(), 0, size); }

void* resize_memory(void* block, std::size_t size) noexcept { return HeapReAlloc(GetProcessHeap(), 0, block, size); }

void release_memory(void* block) noexcept { HeapFree(GetProcessHeap(), 0, block); }

void fail_fast(const char* reason) noexcept {
  OutputDebugStringA(reason);
  TerminateProcess(GetCurrentProcess(), ERROR_NOT_ENOUGH_MEMORY);
  std::abort();
}

wchar_t* tool_start_directory(const wchar_t* path, std::size_t length, std::size_t tool_file_length,
                              std::size_t& start_length) noexcept {
  if (length + 1 + tool_file_length <= kLongestStartedPath) return nullptr;
  // GetShortPathNameW reads a path past MAX_PATH only with the long path
  // prefix; the shell takes none.
  const std::size_t opened_room = length_of(kLongNetworkPrefix) + length + 1;
  auto* const opened = static_cast<wchar_t*>(allocate_memory(opened_room * sizeof(wchar_t)));
  if (opened == nullptr) return nullptr;
  const wchar_t* rest = path;
  std::size_t rest_length = length;
  wchar_t* const end = write_long_prefix(opened, rest, rest_length);
  append(end, rest, rest_length)[0] = L'\0';
  wchar_t* const short_path = system_path(
      [opened](wchar_t* buffer, DWORD room) { return GetShortPathNameW(opened, buffer, room); }, start_length);
  release_memory(opened);
  if (short_path == nullptr) return nullptr;
  drop_long_prefix(short_path, start_length);
  if (start_length < length) return short_path;
  release_memory(short_path);
  return nullptr;
}

CallDirectory* open_call_directory(const CallFiles& files) noexcept {
  std::size_t length = 0;
  wchar_t* const path =
      system_path([](wchar_t* buffer, DWORD room) { return GetCurrentDirectoryW(room, buffer); }, length);
  if (path == nullptr) return nullptr;
  // The names are the data folder's, the tool's file (its name and the
  // ending of a program) and the result file's in the data folder, each with
  // its NUL.
  const std::size_t data_folder_length = length_of(files.data_folder);
  const std::size_t tool_file_length = length_of(files.tool) + length_of(kProgramEnding);
  const std::size_t result_name_length = data_folder_length + 1 + length_of(files.result_file);
  const std::size_t names_room = data_folder_length + 1 + tool_file_length + 1 + result_name_length + 1;
  std::size_t start_length = length;
  wchar_t* const start_path = tool_start_directory(path, length, tool_file_length, start_length);
  // The tool's path takes the directory, a separator, the name and a NUL; the
  // result file's path takes a long path prefix besides.
  const std::size_t tool_room = start_length + 1 + tool_file_length + 1;
  const std::size_t result_room = length_of(kLongNetworkPrefix) + length + 1 + result_name_length + 1;
  void* const block =
      allocate_memory(sizeof(CallDirectory) + (names_room + tool_room + result_room) * sizeof(wchar_t));
  if (block == nullptr) {
    if (start_path != nullptr) release_memory(start_path);
    release_memory(path);
    return nullptr;
  }
  auto* const directory = static_cast<CallDirectory*>(block);
  auto* const data_folder = reinterpret_cast<wchar_t*>(directory + 1);
  wchar_t* const tool_file = data_folder + data_folder_length + 1;
  wchar_t* const result_name = tool_file + tool_file_length + 1;
  widen(data_folder, files.data_folder)[0] = L'\0';
  append(widen(tool_file, files.tool), kProgramEnding, length_of(kProgramEnding))[0] = L'\0';
  wchar_t* const separator = widen(result_name, files.data_folder);
  *separator = L'\\';
  widen(separator + 1, files.result_file)[0] = L'\0';
  wchar_t* const tool_path = result_name + result_name_length + 1;
  wchar_t* const result_path = tool_path + tool_room;
  const std::size_t tool_path_length =
      write_path_in(tool_path, start_path != nullptr ? start_path : path, start_length, tool_file);
  write_opened_path_in(result_path, path, length, result_name);
  *directory = CallDirectory{path, start_path, data_folder, tool_path, result_path, tool_path_length, {}};
  return directory;
}

void close_call_directory(CallDirectory* directory) noexcept {
  if (directory == nullptr) return;
  for (std::size_t i = sizeof directory->locks / sizeof *directory->locks; i-- > 0;) {
    if (directory->locks[i] == nullptr) continue;
    ReleaseMutex(directory->locks[i]);
    CloseHandle(directory->locks[i]);
  }
  if (directory->start_path != nullptr) release_memory(directory->start_path);
  release_memory(directory->path);
  release_memory(directory);
}

std::size_t call_directory_path(const CallDirectory& directory, char16_t* out, std::size_t room) noexcept {
  const std::size_t length = length_of(directory.path);
  std::memcpy(out, directory.path, (length < room ? length : room) * sizeof(wchar_t));
  return length;
}

std::uint32_t call_directory_error(const CallDirectory& directory) noexcept {
  const HANDLE opened =
      CreateFileW(directory.path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(opened);
  // A tool whose path the shell cannot start, with no short path to start it
  // by (the volume keeps no 8.3 names), is the directory's length's doing.
  if (directory.start_path == nullptr && directory.tool_path_length > kLongestStartedPath) {
    return ERROR_FILENAME_EXCED_RANGE;
  }
  return 0;
}

bool directory_path_hash(const wchar_t* path, std::size_t length, std::uint64_t& hash) noexcept {
  // "\\?\UNC\server\share" is "\\server\share"; "\\?\C:\x" is "C:\x".
  std::size_t skipped = 0;
  const wchar_t* lead = L"";
  if (starts_with(path, length, kLongNetworkPrefix)) {
    skipped = length_of(kLongNetworkPrefix);
    lead = L"\\\\";
  } else if (starts_with(path, length, kLongPrefix)) {
    skipped = length_of(kLongPrefix);
  }
  const std::size_t lead_length = length_of(lead);
  const std::size_t rest = length - skipped;
  if (rest > static_cast<std::size_t>(INT_MAX)) return false;
  auto* const folded = static_cast<wchar_t*>(allocate_memory((lead_length + rest + 1) * sizeof(wchar_t)));
  if (folded == nullptr) return false;
  append(folded, lead, lead_length);
  const int units = static_cast<int>(rest);
  const bool mapped = units == 0 || LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, path + skipped, units,
                                                 folded + lead_length, units) == units;
  if (mapped) {
    hash = 0xCBF29CE484222325u;
    for (std::size_t i = 0; i < lead_length + rest; ++i) hash = (hash ^ folded[i]) * 0x100000001B3u;
  }
  release_memory(folded);
  return mapped;
}

namespace {

// Returns the final path of the file or directory at `path` (links, 8.3 names
// and letter case resolved) in a block from allocate_memory, or null when it
// does not open or the path cannot be had.
wchar_t* final_path_of(const wchar_t* path, std::size_t& length) {
  const HANDLE opened = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return nullptr;
  wchar_t* const named = system_path(
      [opened](wchar_t* buffer, DWORD room) {
        return GetFinalPathNameByHandleW(opened, buffer, room, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      },
      length);
  CloseHandle(opened);
  return named;
}

// Returns the path a directory's lock is keyed on: its final path where that
// can be had, its full path otherwise, in a block from allocate_memory.
wchar_t* lock_path_of(const wchar_t* path, std::size_t& length) {
  wchar_t* const named = final_path_of(path, length);
  if (named != nullptr) return named;
  return system_path([path](wchar_t* buffer, DWORD room) { return GetFullPathNameW(path, room, buffer, nullptr); },
                     length);
}

// Hashes the `length` units at `named` as directory_path_hash does and
// releases the block.
bool hash_and_release(wchar_t* named, std::size_t length, std::uint64_t& hash) {
  if (named == nullptr) return false;
  const bool hashed = directory_path_hash(named, length, hash);
  release_memory(named);
  return hashed;
}

}  // namespace

bool directory_lock_hash(const wchar_t* path, std::uint64_t& hash) noexcept {
  std::size_t length = 0;
  wchar_t* const named = lock_path_of(path, length);
  return hash_and_release(named, length, hash);
}

bool data_folder_lock_hash(const wchar_t* path, const wchar_t* data_folder, std::uint64_t& hash) noexcept {
  const std::size_t path_length = length_of(path);
  const std::size_t name_length = length_of(data_folder);
  // The path of the data folder takes a long path prefix, the directory, a
  // separator, the name and a NUL.
  const std::size_t room = length_of(kLongNetworkPrefix) + path_length + 1 + name_length + 1;
  auto* const data_path = static_cast<wchar_t*>(allocate_memory(room * sizeof(wchar_t)));
  if (data_path == nullptr) return false;
  write_opened_path_in(data_path, path, path_length, data_folder);
  std::size_t length = 0;
  wchar_t* named = final_path_of(data_path, length);
  release_memory(data_path);
  if (named != nullptr) return hash_and_release(named, length, hash);
  // Without a data folder, the key is where the tool will make it: the
  // directory's own lock path and the folder's name.
  wchar_t* const directory = lock_path_of(path, length);
  if (directory == nullptr) return false;
  named = static_cast<wchar_t*>(allocate_memory((length + 1 + name_length + 1) * sizeof(wchar_t)));
  if (named != nullptr) length = write_path_in(named, directory, length, data_folder);
  release_memory(directory);
  return hash_and_release(named, length, hash);
}

void write_lock_name(wchar_t (&name)[kLockNameRoom], const wchar_t* name_space, std::uint64_t hash,
                     const wchar_t* stem) noexcept {
  wchar_t* out = append(name, name_space, length_of(name_space));
  out = append(out, stem, length_of(stem));
  for (int shift = 60; shift >= 0; shift -= 4) *out++ = L"0123456789abcdef"[(hash >> shift) & 0xF];
  *out = L'\0';
}

SHELLEXECUTEINFOW export_tool_start_record(const wchar_t* tool_path, const wchar_t* directory,
                                           const wchar_t* parameters) noexcept {
  SHELLEXECUTEINFOW start = {};
  start.cbSize = sizeof start;
  start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOZONECHECKS;
  start.lpVerb = L"open";
  start.lpFile = tool_path;
  start.lpParameters = parameters;
  start.lpDirectory = directory;
  start.nShow = SW_HIDE;
  return start;
}

// The locks are named mutexes, so that other processes find the same lock.
// Every call takes the one of its session's namespace (Local\), which any
// process may make, and then, where this process may make or open it, the one
// of the global namespace (Global\), which reaches hosts in other sessions,
// such as a service and a desktop program. A host that is refused the global
// one (its maker's security lets no other user in) still waits for every host
// of its own session. Each is asked only for the access that waiting and
// releasing need, which the security of a mutex made by another user grants
// more often than all access.
//
// The result file lies in the data folder, which a link can share between
// directories, so a call takes its directory's pair of locks, as hosts with
// earlier versions of the library do, and then the pair of its data folder.
// Every call takes them in this one order: directory Local\, directory
// Global\, data folder Local\, data folder Global\, and holds at most one of
// each kind, so a call waits only for a kind later than every lock it holds
// and no two calls can wait for each other.
bool lock_call_directory(CallDirectory& directory, std::uint64_t deadline) noexcept {
  // The data folder's key is found once the directory's locks are held, so
  // that it sees the folder as the call before in this directory left it.
  const wchar_t* const stems[] = {kLockNameStem, kDataFolderLockNameStem};
  const wchar_t* const name_spaces[] = {L"Local\\", L"Global\\"};
  std::size_t taken = 0;
  for (const wchar_t* stem : stems) {
    std::uint64_t hash = 0;
    const bool hashed = stem == kLockNameStem ? directory_lock_hash(directory.path, hash)
                                              : data_folder_lock_hash(directory.path, directory.data_folder, hash);
    if (!hashed) continue;
    for (const wchar_t* name_space : name_spaces) {
      wchar_t name[kLockNameRoom];
      write_lock_name(name, name_space, hash, stem);
      const HANDLE mutex = CreateMutexExW(nullptr, name, 0, SYNCHRONIZE | MUTEX_MODIFY_STATE);
      if (mutex == nullptr) continue;
      // An abandoned mutex is handed over to the waiter: the next call runs.
      const DWORD waited = WaitForSingleObject(mutex, milliseconds_until(deadline));
      if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        directory.locks[taken++] = mutex;
        continue;
      }
      CloseHandle(mutex);
      if (waited == WAIT_TIMEOUT) {
        // The locks already taken are given back too: the call does not run.
        while (taken > 0) {
          ReleaseMutex(directory.locks[--taken]);
          CloseHandle(directory.locks[taken]);
          directory.locks[taken] = nullptr;
        }
        return false;
      }
    }
  }
  return true;
}

namespace {

// A StartedTool is what a call keeps of its tool while it runs: the tool's
// process and the job it was put in, or null where it is in none.
struct StartedTool {
  HANDLE process;
  HANDLE job;
};

// Puts the tool in a job of its own, so that a call that ends it ends the
// processes it started as well (launchers and wrapper scripts start the real
// program). ShellExecuteExW cannot start a process suspended, so the tool
// runs a moment before it is in the job: a process it starts in that moment
// is not in the job and outlives the tool's end. The job lets a process that
// asks to leave it (CREATE_BREAKAWAY_FROM_JOB) leave, as it could without the
// job, and ends nothing when the call closes it, so that a helper that a tool
// which ended by itself left running goes on. Where the tool cannot be put in
// a job (Windows 7 nests no jobs, and a host that runs in a job passes its
// job on to the tool), it runs without one: the call then ends its process
// only. Returns the job, or null.
HANDLE put_in_job_of_its_own(HANDLE process) {
  const HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
  if (SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) &&
      AssignProcessToJobObject(job, process)) {
    return job;
  }
  CloseHandle(job);
  return nullptr;
}

// Waits until no process is left in the job, until `deadline` at the latest;
// the system has no wait for that. A job whose count cannot be read is taken
// as empty, since the tool itself has gone.
bool wait_for_empty_job(HANDLE job, std::uint64_t deadline) {
  for (;;) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                   nullptr) ||
        accounting.ActiveProcesses == 0) {
      return true;
    }
    if (clock_milliseconds() >= deadline) return false;
    Sleep(5);
  }
}

// Ends the tool's process, and the processes in its job, and waits until they
// are gone, for kToolEndBound at most. Returns false when they are not gone by
// then.
bool end_tool(const StartedTool& tool) {
  const std::uint64_t deadline = clock_milliseconds() + kToolEndBound;
  if (tool.job == nullptr || !TerminateJobObject(tool.job, ERROR_TIMEOUT)) {
    TerminateProcess(tool.process, ERROR_TIMEOUT);
  }
  if (WaitForSingleObject(tool.process, milliseconds_until(deadline)) != WAIT_OBJECT_0) return false;
  return tool.job == nullptr || wait_for_empty_job(tool.job, deadline);
}

// Waits for the started tool until `deadline`, ending it there, and closes
// what the start kept of it. The tool runs at the idle class, and the host at
// the realtime class and its calling thread at the time-critical priority
// while it waits; the system grants a host without the privilege the highest
// class it may have.
ToolRun wait_for_tool(const StartedTool& tool, std::uint64_t deadline) {
  SetPriorityClass(tool.process, IDLE_PRIORITY_CLASS);
  SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  ToolRun run = {ToolOutcome::ended, 0, 0};
  if (WaitForSingleObject(tool.process, milliseconds_until(deadline)) == WAIT_TIMEOUT) {
    run.outcome = end_tool(tool) ? ToolOutcome::ended_by_call : ToolOutcome::not_gone;
  } else {
    DWORD exit_code = 0;
    if (GetExitCodeProcess(tool.process, &exit_code)) run.exit_code = exit_code;
  }
  if (tool.job != nullptr) CloseHandle(tool.job);
  CloseHandle(tool.process);
  return run;
}

}  // namespace

std::size_t export_tool_path_length(const CallDirectory& directory) noexcept { return directory.tool_path_length; }

ToolRun run_export_tool(const CallDirectory& directory, const ToolArguments& arguments,
                        std::uint64_t deadline) noexcept {
  // The command line holds the tool's path and the parameters: arguments
  // that can never fit it are refused before they are composed.
  const ToolRun refused = {ToolOutcome::refused_too_long, 0, 0};
  if (directory.tool_path_length > kCommandLineLimit - kCommandLineFrame) return refused;
  StartedTool tool = {};
  {
    // The parameters are released once the tool has started.
    WideText parameters;
    switch (compose_tool_parameters(arguments, kCommandLineLimit - kCommandLineFrame - directory.tool_path_length,
                                    kThreadAnsiCodePage, parameters)) {
      case Composition::composed:
        break;
      case Composition::too_long:
        return refused;
      case Composition::out_of_memory:
        return {ToolOutcome::not_started, ERROR_NOT_ENOUGH_MEMORY, 0};
    }
    const wchar_t* const start_path = directory.start_path != nullptr ? directory.start_path : directory.path;
    SHELLEXECUTEINFOW start = export_tool_start_record(directory.tool_path, start_path,
                                                       reinterpret_cast<const wchar_t*>(parameters.c_str()));
    if (!ShellExecuteExW(&start) || start.hProcess == nullptr) {
      const DWORD error = GetLastError();
      return {ToolOutcome::not_started, error, 0};
    }
    tool = StartedTool{start.hProcess, put_in_job_of_its_own(start.hProcess)};
  }
  return wait_for_tool(tool, deadline);
}

namespace {

// Without a security quality of service, a pipe server behind the name could
// act with the host's identity; with identification only, it cannot.
constexpr DWORD kResultFileFlags = FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

// Opens `path` with `access` as the result file is opened: only if it exists
// and only a file on disk. A pipe or a device could keep a read waiting for
// ever while the call holds its directory's lock.
HANDLE open_disk_file(const wchar_t* path, DWORD access, DWORD sharing) noexcept {
  const HANDLE file = CreateFileW(path, access, sharing, nullptr, OPEN_EXISTING, kResultFileFlags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    SetLastError(ERROR_BAD_FILE_TYPE);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool mark_for_deletion(HANDLE file) noexcept {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) noexcept {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

HANDLE open_as_result_file(const wchar_t* path) noexcept {
  return open_disk_file(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
}

Handle open_result_file(const CallDirectory& directory, std::uint32_t& system_error) noexcept {
  // With delete access the file that was read is deleted through its own
  // handle. It is shared for deletion too, so that a writer that replaces the
  // file while the call reads is not refused. A tool that still holds the file
  // without sharing deletion refuses that access; the file is then read as
  // before, without it.
  HANDLE file = open_disk_file(directory.result_path, GENERIC_READ | DELETE, kShareAll);
  if (file != INVALID_HANDLE_VALUE) return as_handle(file);
  DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) {
    file = open_as_result_file(directory.result_path);
    if (file != INVALID_HANDLE_VALUE) return as_handle(file);
    error = GetLastError();
  }
  // A directory of that name is refused as access denied; it is told as
  // what it is, not a file on disk.
  if (error == ERROR_ACCESS_DENIED) {
    const DWORD attributes = GetFileAttributesW(directory.result_path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      error = ERROR_BAD_FILE_TYPE;
    }
  }
  system_error = error;
  return kNoHandle;
}

ReadStatus read_result_file(Handle file, char* buffer, std::size_t capacity, std::size_t& count) noexcept {
  const DWORD request = capacity > MAXDWORD ? MAXDWORD : static_cast<DWORD>(capacity);
  DWORD read = 0;
  if (!ReadFile(as_windows_handle(file), buffer, request, &read, nullptr)) return ReadStatus::failed;
  if (read == 0) return ReadStatus::end_of_file;
  count = read;
  return ReadStatus::data;
}

std::uint64_t result_file_size(Handle file) noexcept {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(as_windows_handle(file), &size) || size.QuadPart < 0) return 0;
  return static_cast<std::uint64_t>(size.QuadPart);
}

void close_result_file(Handle file) noexcept { CloseHandle(as_windows_handle(file)); }

void delete_and_close_result_file(const CallDirectory& directory, Handle file) noexcept {
  const HANDLE read = as_windows_handle(file);
  if (mark_for_deletion(read)) {
    CloseHandle(read);
    return;
  }
  // A handle opened without delete access (a holder did not share it) gives
  // way to one that has it, once the holder has let go: the file of the name
  // is deleted only if it is still the one that was read.
  BY_HANDLE_FILE_INFORMATION read_file{};
  const bool known = GetFileInformationByHandle(read, &read_file) != FALSE;
  CloseHandle(read);
  if (!known) return;
  const HANDLE named = open_disk_file(directory.result_path, DELETE | FILE_READ_ATTRIBUTES, kShareAll);
  if (named == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION named_file{};
  if (GetFileInformationByHandle(named, &named_file) && same_file(read_file, named_file)) mark_for_deletion(named);
  CloseHandle(named);
}

void delete_result_file(const CallDirectory& directory) noexcept { DeleteFileW(directory.result_path); }

void send_debug_string(const char16_t* text) noexcept { OutputDebugStringW(reinterpret_cast<const wchar_t*>(text)); }

bool trace_file_name(char16_t (&name)[kTraceNameRoom]) noexcept {
  const DWORD length = GetEnvironmentVariableW(L"TEKVO_DLL_TRACE", reinterpret_cast<wchar_t*>(name), kTraceNameRoom);
  return length != 0 && length < kTraceNameRoom;
}

namespace {

// The trace is opened to append only, shared in every way, so that writers
// in other processes, a reader and the rename to the older generation all go
// on beside it, and only if it is a file on disk: a pipe that nobody reads
// would keep the call waiting.
HANDLE open_trace_file(const wchar_t* name) {
  const HANDLE file = CreateFileW(name, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

std::uint64_t size_of(HANDLE file) {
  LARGE_INTEGER size{};
  return GetFileSizeEx(file, &size) && size.QuadPart >= 0 ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

// kTraceLockWait bounds how long a call waits for the others that write the
// same trace: a line takes a moment, and a call that waits longer writes no
// line rather than wait.
constexpr DWORD kTraceLockWait = 500;

constexpr wchar_t kTraceLockNameStem[] = L"tekvo_DLL.trace.";
static_assert(sizeof kTraceLockNameStem <= sizeof kLockNameStem, "the trace's lock name fits its room");

// Writes the line to the trace `name`, `length` units, renaming the trace to
// "<name>.1" first, replacing the older generation, when the line would take
// it past its bound. A trace that cannot be renamed (a reader holds it without
// sharing deletion) stops at its bound.
void write_trace_line(const wchar_t* name, std::size_t length, const char* line, std::size_t size) {
  HANDLE file = open_trace_file(name);
  if (file == INVALID_HANDLE_VALUE) return;
  if (size_of(file) + size > kTraceFileBound) {
    CloseHandle(file);
    wchar_t older[kTraceNameRoom + 2];
    append(older, name, length);
    append(older + length, L".1", 3);
    if (!MoveFileExW(name, older, MOVEFILE_REPLACE_EXISTING)) return;
    file = open_trace_file(name);
    if (file == INVALID_HANDLE_VALUE) return;
  }
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

// The processes and threads that write one trace take turns through a named
// mutex of the trace's name, from the look at its size to the end of the
// line's write. Appending alone would keep lines whole on a local disk of
// Windows, but not where the file system appends by seeking to the end and
// writing there (a share, Wine), and only the turns make one of several
// writers that find the trace past its bound rename it, and the others see the
// new file.
void append_trace_line(const char16_t* name, const char* line, std::size_t size) noexcept {
  const auto* const path = reinterpret_cast<const wchar_t*>(name);
  const std::size_t length = length_of(path);
  std::uint64_t hash = 0;
  if (!directory_path_hash(path, length, hash)) return;
  wchar_t lock_name[kLockNameRoom];
  write_lock_name(lock_name, L"Local\\", hash, kTraceLockNameStem);
  const HANDLE lock = CreateMutexExW(nullptr, lock_name, 0, SYNCHRONIZE | MUTEX_MODIFY_STATE);
  if (lock == nullptr) return;
  const DWORD waited = WaitForSingleObject(lock, kTraceLockWait);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    write_trace_line(path, length, line, size);
    ReleaseMutex(lock);
  }
  CloseHandle(lock);
}

}  // namespace tekvo::platform
