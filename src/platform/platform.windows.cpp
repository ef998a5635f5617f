// This is the Windows platform layer: it carries out the library's calls with
// the functions that the host's Windows provides.
#include "platform.h"

#include <windows.h>
#include <shellapi.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/platform.windows.h"

namespace tekvo::platform {

struct CallDirectory {
  // `path` is the current directory as the call found it, as
  // GetCurrentDirectoryW gives it, in a block of its own. Where the tool's
  // path in it is too long for the shell, `start_path` holds the directory's
  // short path in a block of its own, and the tool is started in and by it;
  // elsewhere it is null. The paths of the tool and of the result file follow
  // this record in the record's own block. All are NUL-terminated.
  wchar_t* path;
  wchar_t* start_path;
  const wchar_t* tool_path;
  const wchar_t* result_path;
  std::size_t tool_path_length;
  // `locks` holds the locks of the directory and of its data folder in the
  // order they were taken; close_call_directory releases them in the reverse
  // order.
  HANDLE locks[4];
};

namespace {

constexpr wchar_t kDataFolderName[] = L"data";
constexpr wchar_t kResultFileName[] = L"data\\temp.log";

std::size_t length_of(const wchar_t* text) {
  std::size_t length = 0;
  while (text[length] != L'\0') ++length;
  return length;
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

}  // namespace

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

void* allocate_memory(std::size_t size) noexcept { return HeapAlloc(GetProcessHeap(), 0, size); }

void* resize_memory(void* block, std::size_t size) noexcept { return HeapReAlloc(GetProcessHeap(), 0, block, size); }

void release_memory(void* block) noexcept { HeapFree(GetProcessHeap(), 0, block); }

void fail_fast(const char* reason) noexcept {
  OutputDebugStringA(reason);
  TerminateProcess(GetCurrentProcess(), ERROR_NOT_ENOUGH_MEMORY);
  std::abort();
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

wchar_t* tool_start_directory(const wchar_t* path, std::size_t length, std::size_t& start_length) noexcept {
  if (length + 1 + length_of(kToolName) <= kLongestStartedPath) return nullptr;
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

CallDirectory* open_call_directory() noexcept {
  std::size_t length = 0;
  wchar_t* const path =
      system_path([](wchar_t* buffer, DWORD room) { return GetCurrentDirectoryW(room, buffer); }, length);
  if (path == nullptr) return nullptr;
  std::size_t start_length = length;
  wchar_t* const start_path = tool_start_directory(path, length, start_length);
  // The tool's path takes the directory, a separator, the name and a NUL; the
  // result file's path takes a long path prefix besides.
  const std::size_t tool_room = start_length + 1 + length_of(kToolName) + 1;
  const std::size_t result_room = length_of(kLongNetworkPrefix) + length + 1 + length_of(kResultFileName) + 1;
  void* const block = allocate_memory(sizeof(CallDirectory) + (tool_room + result_room) * sizeof(wchar_t));
  if (block == nullptr) {
    if (start_path != nullptr) release_memory(start_path);
    release_memory(path);
    return nullptr;
  }
  auto* const directory = static_cast<CallDirectory*>(block);
  auto* const tool_path = reinterpret_cast<wchar_t*>(directory + 1);
  wchar_t* const result_path = tool_path + tool_room;
  const std::size_t tool_path_length =
      write_path_in(tool_path, start_path != nullptr ? start_path : path, start_length, kToolName);
  write_opened_path_in(result_path, path, length, kResultFileName);
  *directory = CallDirectory{path, start_path, tool_path, result_path, tool_path_length, {}};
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

bool data_folder_lock_hash(const wchar_t* path, std::uint64_t& hash) noexcept {
  const std::size_t path_length = length_of(path);
  const std::size_t name_length = length_of(kDataFolderName);
  // The path of the data folder takes a long path prefix, the directory, a
  // separator, the name and a NUL.
  const std::size_t room = length_of(kLongNetworkPrefix) + path_length + 1 + name_length + 1;
  auto* const data_path = static_cast<wchar_t*>(allocate_memory(room * sizeof(wchar_t)));
  if (data_path == nullptr) return false;
  write_opened_path_in(data_path, path, path_length, kDataFolderName);
  std::size_t length = 0;
  wchar_t* named = final_path_of(data_path, length);
  release_memory(data_path);
  if (named != nullptr) return hash_and_release(named, length, hash);
  // Without a data folder, the key is where the tool will make it: the
  // directory's own lock path and the folder's name.
  wchar_t* const directory = lock_path_of(path, length);
  if (directory == nullptr) return false;
  named = static_cast<wchar_t*>(allocate_memory((length + 1 + name_length + 1) * sizeof(wchar_t)));
  if (named != nullptr) length = write_path_in(named, directory, length, kDataFolderName);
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
  const struct {
    const wchar_t* stem;
    bool (*hash_of)(const wchar_t* path, std::uint64_t& hash) noexcept;
  } kinds[] = {{kLockNameStem, directory_lock_hash}, {kDataFolderLockNameStem, data_folder_lock_hash}};
  const wchar_t* const name_spaces[] = {L"Local\\", L"Global\\"};
  std::size_t taken = 0;
  for (const auto& kind : kinds) {
    std::uint64_t hash = 0;
    if (!kind.hash_of(directory.path, hash)) continue;
    for (const wchar_t* name_space : name_spaces) {
      wchar_t name[kLockNameRoom];
      write_lock_name(name, name_space, hash, kind.stem);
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

std::size_t export_tool_path_length(const CallDirectory& directory) noexcept { return directory.tool_path_length; }

namespace {

// A StartedTool is what a call keeps of its tool, in a block of its own: the
// tool's process and the job it was put in, or null where it is in none.
struct StartedTool {
  HANDLE process;
  HANDLE job;
};

StartedTool& as_started_tool(Handle tool) { return *reinterpret_cast<StartedTool*>(tool); }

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

}  // namespace

Handle start_export_tool(const CallDirectory& directory, const char16_t* parameters, std::size_t) noexcept {
  auto* const tool = static_cast<StartedTool*>(allocate_memory(sizeof(StartedTool)));
  if (tool == nullptr) return kNoHandle;
  const wchar_t* const start_path = directory.start_path != nullptr ? directory.start_path : directory.path;
  SHELLEXECUTEINFOW start =
      export_tool_start_record(directory.tool_path, start_path, reinterpret_cast<const wchar_t*>(parameters));
  if (!ShellExecuteExW(&start) || start.hProcess == nullptr) {
    release_memory(tool);
    return kNoHandle;
  }
  *tool = StartedTool{start.hProcess, put_in_job_of_its_own(start.hProcess)};
  return reinterpret_cast<Handle>(tool);
}

void lower_tool_priority(Handle tool) noexcept {
  SetPriorityClass(as_started_tool(tool).process, IDLE_PRIORITY_CLASS);
}

void raise_process_priority() noexcept { SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS); }

void raise_thread_priority() noexcept { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL); }

bool wait_for_tool(Handle tool, std::uint64_t deadline) noexcept {
  return WaitForSingleObject(as_started_tool(tool).process, milliseconds_until(deadline)) != WAIT_TIMEOUT;
}

bool end_tool(Handle tool) noexcept {
  const StartedTool& ended = as_started_tool(tool);
  const std::uint64_t deadline = clock_milliseconds() + kToolEndBound;
  if (ended.job == nullptr || !TerminateJobObject(ended.job, ERROR_TIMEOUT)) {
    TerminateProcess(ended.process, ERROR_TIMEOUT);
  }
  if (WaitForSingleObject(ended.process, milliseconds_until(deadline)) != WAIT_OBJECT_0) return false;
  return ended.job == nullptr || wait_for_empty_job(ended.job, deadline);
}

void close_tool(Handle tool) noexcept {
  const StartedTool& closed = as_started_tool(tool);
  if (closed.job != nullptr) CloseHandle(closed.job);
  CloseHandle(closed.process);
  release_memory(&as_started_tool(tool));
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

Handle open_result_file(const CallDirectory& directory) noexcept {
  // With delete access the file that was read is deleted through its own
  // handle. It is shared for deletion too, so that a writer that replaces the
  // file while the call reads is not refused. A tool that still holds the file
  // without sharing deletion refuses that access; the file is then read as
  // before, without it.
  const HANDLE file = open_disk_file(directory.result_path, GENERIC_READ | DELETE, kShareAll);
  if (file != INVALID_HANDLE_VALUE) return as_handle(file);
  const DWORD error = GetLastError();
  if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) return kNoHandle;
  return as_handle(open_as_result_file(directory.result_path));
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

}  // namespace tekvo::platform
