// This is the POSIX platform layer, which lets the library's core run
// natively, under sanitizers and fuzzers. It mirrors the Windows layer where
// POSIX has the same thing; where it has not, it says so below.
#include "platform.h"

#include "utf.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string_view>

extern char** environ;

namespace tekvo::platform {

struct CallDirectory {
  // `descriptor` is an open descriptor of the current directory as the call
  // found it: the tool starts in it, the result file is opened in it, and its
  // flock is the directory's lock.
  int descriptor;
  // `data_descriptor` is the call's own descriptor of the data folder, whose
  // flock is the folder's lock, or -1 while the call holds none.
  int data_descriptor;
  // The paths of the tool ("./" and its name), of the data folder and of the
  // result file in it, relative to `descriptor`, follow this record in the
  // record's own block.
  const char* tool_path;
  const char* data_folder_path;
  const char* result_path;
  // `path` is the directory's path in UTF-8, in a block of its own, for the
  // record of the call.
  char* path;
};

namespace {

constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorPathNotFound = 3;
constexpr std::uint32_t kErrorBadFileType = 222;

// Returns the Windows error of the same meaning as the errno `number`, for
// the errors a call meets.
std::uint32_t windows_error_of(int number) {
  const struct {
    int number;
    std::uint32_t windows_error;
  } errors[] = {{ENOENT, kErrorFileNotFound}, {ENOTDIR, kErrorPathNotFound}, {EACCES, 5},  {EPERM, 5},
                {ENOEXEC, 193},              {ENAMETOOLONG, 206},            {E2BIG, 206}, {ENOMEM, 8},
                {EBUSY, 32},                 {EWOULDBLOCK, 32},              {ETXTBSY, 32}, {EISDIR, kErrorBadFileType},
                {EIO, 1117}};
  for (const auto& error : errors) {
    if (error.number == number) return error.windows_error;
  }
  return 31;  // ERROR_GEN_FAILURE
}

// Writes `parts` one after the other and a NUL at `out`, and returns where
// the next text may begin.
char* write_joined(char* out, std::initializer_list<const char*> parts) {
  for (const char* part : parts) {
    const std::size_t length = std::strlen(part);
    std::memcpy(out, part, length);
    out += length;
  }
  *out++ = '\0';
  return out;
}

}  // namespace

CallDirectory* open_call_directory(const CallFiles& files) noexcept {
  char* const path = getcwd(nullptr, 0);
  if (path == nullptr) return nullptr;
  const int descriptor = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    std::free(path);
    return nullptr;
  }
  // The tool's path, "./" and its name, the data folder's and the result
  // file's, "<folder>/<name>", each with its NUL.
  const std::size_t tool = std::strlen(files.tool);
  const std::size_t folder = std::strlen(files.data_folder);
  const std::size_t result = std::strlen(files.result_file);
  const std::size_t room = (2 + tool + 1) + (folder + 1) + (folder + 1 + result + 1);
  auto* const directory = static_cast<CallDirectory*>(std::malloc(sizeof(CallDirectory) + room));
  if (directory == nullptr) {
    close(descriptor);
    std::free(path);
    return nullptr;
  }
  char* const tool_path = reinterpret_cast<char*>(directory + 1);
  char* const data_folder_path = write_joined(tool_path, {"./", files.tool});
  char* const result_path = write_joined(data_folder_path, {files.data_folder});
  write_joined(result_path, {files.data_folder, "/", files.result_file});
  *directory = CallDirectory{descriptor, -1, tool_path, data_folder_path, result_path, path};
  return directory;
}

void close_call_directory(CallDirectory* directory) noexcept {
  if (directory == nullptr) return;
  if (directory->data_descriptor >= 0) close(directory->data_descriptor);
  close(directory->descriptor);
  std::free(directory->path);
  std::free(directory);
}

std::size_t call_directory_path(const CallDirectory& directory, char16_t* out, std::size_t room) noexcept {
  std::size_t units = 0;
  convert_utf8_to_utf16(directory.path, [&](char16_t unit) {
    if (units < room) out[units] = unit;
    ++units;
  });
  return units;
}

// A directory removed while it was the current one keeps its descriptor, but
// no name can be found in it any more.
std::uint32_t call_directory_error(const CallDirectory& directory) noexcept {
  struct stat status {};
  if (fstat(directory.descriptor, &status) != 0) return last_system_error();
  return status.st_nlink == 0 ? kErrorPathNotFound : 0;
}

UtcTime utc_time() noexcept {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  gmtime_r(&now.tv_sec, &parts);
  return UtcTime{static_cast<unsigned>(parts.tm_year + 1900),
                 static_cast<unsigned>(parts.tm_mon + 1),
                 static_cast<unsigned>(parts.tm_mday),
                 static_cast<unsigned>(parts.tm_hour),
                 static_cast<unsigned>(parts.tm_min),
                 static_cast<unsigned>(parts.tm_sec),
                 static_cast<unsigned>(now.tv_nsec / 1000000)};
}

void pause_briefly() noexcept {
  const timespec pause{0, 1000L * 1000};
  nanosleep(&pause, nullptr);
}

std::uint32_t current_thread_id() noexcept { return static_cast<std::uint32_t>(gettid()); }

std::uint32_t current_process_id() noexcept { return static_cast<std::uint32_t>(getpid()); }

std::uint32_t last_system_error() noexcept { return windows_error_of(errno); }

std::uint64_t clock_milliseconds() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

namespace {

// getenv and setenv may not run at once, so the environment's reads take the
// lock of its exchanges too.
pthread_mutex_t environment_lock = PTHREAD_MUTEX_INITIALIZER;

// Returns `text` as UTF-8 in a block from malloc, or null when memory has run
// out.
char* utf8_copy(std::u16string_view text) {
  auto* const copy = static_cast<char*>(std::malloc(text.size() * 3 + 1));
  if (copy == nullptr) return nullptr;
  char* end = copy;
  convert_utf16_to_utf8(text, [&](char byte) { *end++ = byte; });
  *end = '\0';
  return copy;
}

// Reads the variable `name` as read_environment_variable does; the caller
// holds the lock.
std::size_t read_variable(const char* name, char16_t* value, std::size_t room) {
  const char* const text = name != nullptr ? std::getenv(name) : nullptr;
  if (text == nullptr) return 0;
  std::size_t length = 0;
  convert_utf8_to_utf16(text, [&](char16_t unit) {
    if (length < room) value[length] = unit;
    ++length;
  });
  if (length >= room) return room;
  value[length] = u'\0';
  return length;
}

}  // namespace

std::size_t read_environment_variable(const char16_t* name, char16_t* value, std::size_t room) noexcept {
  char* const narrow_name = utf8_copy(name);
  pthread_mutex_lock(&environment_lock);
  const std::size_t length = read_variable(narrow_name, value, room);
  pthread_mutex_unlock(&environment_lock);
  std::free(narrow_name);
  return length;
}

std::size_t exchange_environment_variable(const char16_t* name, const char16_t* value, char16_t* previous,
                                          std::size_t room) noexcept {
  char* const narrow_name = utf8_copy(name);
  char* const narrow_value = utf8_copy(value);
  pthread_mutex_lock(&environment_lock);
  const std::size_t length = read_variable(narrow_name, previous, room);
  if (narrow_name != nullptr && narrow_value != nullptr) setenv(narrow_name, narrow_value, 1);
  pthread_mutex_unlock(&environment_lock);
  std::free(narrow_value);
  std::free(narrow_name);
  return length;
}

namespace {

// Sleeps for 5 ms, between two looks of a wait with a deadline: POSIX has no
// wait with a time limit for a lock or a child process.
void pause_a_little() {
  const timespec pause{0, 5L * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

// Takes the flock of `descriptor` until `deadline`. Returns false when the
// deadline came first; true when it is taken or cannot be had at all (the
// call then goes on without it).
bool take_flock(int descriptor, std::uint64_t deadline) {
  const int mode = deadline == kNoDeadline ? LOCK_EX : LOCK_EX | LOCK_NB;
  for (;;) {
    if (flock(descriptor, mode) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return true;
    if (clock_milliseconds() >= deadline) return false;
    pause_a_little();
  }
}

// Tells whether `first` comes before `second` in the order of
// (device, inode), in which every call takes its locks.
bool comes_first(const struct stat& first, const struct stat& second) {
  return first.st_dev != second.st_dev ? first.st_dev < second.st_dev : first.st_ino < second.st_ino;
}

}  // namespace

// The locks are flocks on the call's own descriptors, so that threads of one
// process wait for each other as processes do, and a lock goes with its
// descriptor when its process ends. A call takes the flock of its directory,
// as earlier versions of the library do, and that of its data folder, where
// the result file lies: an flock belongs to the folder itself, so directories
// whose data folder is one folder through a symbolic link share that lock. A
// data folder that is not there when the call begins has no lock; the
// directory's lock still keeps the calls in that directory apart.
//
// One folder can be one call's directory and another's data folder (a data
// folder that is a link to a directory, or a host whose directory is another
// directory's data folder), so the two are taken in the order of their
// device and inode numbers, the same for every call, and no two calls can
// wait for each other; a data folder that is the directory itself is locked
// once.
bool lock_call_directory(CallDirectory& directory, std::uint64_t deadline) noexcept {
  int data = openat(directory.descriptor, directory.data_folder_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat directory_status {};
  struct stat data_status {};
  if (data >= 0 && (fstat(directory.descriptor, &directory_status) != 0 || fstat(data, &data_status) != 0 ||
                    (directory_status.st_dev == data_status.st_dev && directory_status.st_ino == data_status.st_ino))) {
    close(data);
    data = -1;
  }
  const bool directory_first = data < 0 || comes_first(directory_status, data_status);
  const int first = directory_first ? directory.descriptor : data;
  const int second = directory_first ? data : directory.descriptor;
  if (!take_flock(first, deadline)) {
    if (data >= 0) close(data);
    return false;
  }
  if (second >= 0 && !take_flock(second, deadline)) {
    // The lock already taken is given back too: the call does not run.
    flock(first, LOCK_UN);
    close(data);
    return false;
  }
  directory.data_descriptor = data;
  return true;
}

Handle open_result_file(const CallDirectory& directory, std::uint32_t& system_error) noexcept {
  // The file is opened without blocking, so that a FIFO of that name cannot
  // keep the call waiting for a writer. Only a regular file counts, as on
  // Windows only a file on disk does.
  const int fd = openat(directory.descriptor, directory.result_path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    system_error = last_system_error();
    return kNoHandle;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    system_error = kErrorBadFileType;
    return kNoHandle;
  }
  return fd;
}

ReadStatus read_result_file(Handle file, char* buffer, std::size_t capacity, std::size_t& count) noexcept {
  for (;;) {
    const ssize_t got = read(static_cast<int>(file), buffer, capacity);
    if (got > 0) {
      count = static_cast<std::size_t>(got);
      return ReadStatus::data;
    }
    if (got == 0) return ReadStatus::end_of_file;
    if (errno != EINTR) return ReadStatus::failed;
  }
}

std::uint64_t result_file_size(Handle file) noexcept {
  struct stat status {};
  if (fstat(static_cast<int>(file), &status) != 0 || status.st_size < 0) return 0;
  return static_cast<std::uint64_t>(status.st_size);
}

void close_result_file(Handle file) noexcept { close(static_cast<int>(file)); }

// POSIX cannot delete a file through a descriptor: the name is removed only
// while it still names the file that was read, which leaves a short window
// in which a file put there since could go.
void delete_and_close_result_file(const CallDirectory& directory, Handle file) noexcept {
  struct stat read_file {};
  const bool known = fstat(static_cast<int>(file), &read_file) == 0;
  close(static_cast<int>(file));
  struct stat named_file {};
  if (known && fstatat(directory.descriptor, directory.result_path, &named_file, AT_SYMLINK_NOFOLLOW) == 0 &&
      named_file.st_dev == read_file.st_dev && named_file.st_ino == read_file.st_ino) {
    unlinkat(directory.descriptor, directory.result_path, 0);
  }
}

void delete_result_file(const CallDirectory& directory) noexcept {
  unlinkat(directory.descriptor, directory.result_path, 0);
}

bool write_standard_output(const char* bytes, std::size_t size) noexcept {
  // A reader that has gone must not end the host with SIGPIPE: block it for
  // the write and take back any signal the write raised.
  sigset_t pipe_signal, previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  bool ok = true;
  while (size > 0) {
    const ssize_t written = write(STDOUT_FILENO, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ok = false;
      break;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  if (!ok && errno == EPIPE) {
    const timespec no_wait{};
    sigtimedwait(&pipe_signal, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return ok;
}

// POSIX has no debug-output channel.
void send_debug_string(const char16_t*) noexcept {}

bool trace_file_name(char16_t (&name)[kTraceNameRoom]) noexcept {
  const char* const value = std::getenv("TEKVO_DLL_TRACE");
  if (value == nullptr || *value == '\0') return false;
  std::size_t units = 0;
  convert_utf8_to_utf16(value, [&](char16_t unit) {
    if (units < kTraceNameRoom) name[units] = unit;
    ++units;
  });
  if (units >= kTraceNameRoom) return false;
  name[units] = u'\0';
  return true;
}

// O_APPEND makes each write land at the file's end as one piece, also from
// other processes. The older generation is made by a rename, which is atomic;
// two processes that both find the file past its bound may both rename, and
// the second then renames the new, short file over the first's generation.
void append_trace_line(const char16_t* name, const char* line, std::size_t size) noexcept {
  char path[kTraceNameRoom * 3 + 3];
  std::size_t bytes = 0;
  convert_utf16_to_utf8(std::u16string_view(name), [&](char c) { path[bytes++] = c; });
  path[bytes] = '\0';
  const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = open(path, flags, 0644);
  if (fd < 0) return;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return;
  }
  if (static_cast<std::uint64_t>(status.st_size) + size > kTraceFileBound) {
    char older[sizeof path + 2];
    std::memcpy(older, path, bytes);
    std::memcpy(older + bytes, ".1", 3);
    close(fd);
    if (rename(path, older) != 0) return;
    fd = open(path, flags, 0644);
    if (fd < 0) return;
  }
  const ssize_t written = write(fd, line, size);
  static_cast<void>(written);
  close(fd);
}

void* allocate_memory(std::size_t size) noexcept { return std::malloc(size); }

void* resize_memory(void* block, std::size_t size) noexcept { return std::realloc(block, size); }

void release_memory(void* block) noexcept { std::free(block); }

void fail_fast(const char* reason) noexcept {
  std::fprintf(stderr, "%s\n", reason);
  std::abort();
}

namespace {

// StartMemory holds the blocks of one start and gives them back however the
// start ends.
struct StartMemory {
  char* bytes = nullptr;
  char** argv = nullptr;
  posix_spawn_file_actions_t actions{};
  bool actions_made = false;
  posix_spawnattr_t attributes{};
  bool attributes_made = false;
  ~StartMemory() {
    if (attributes_made) posix_spawnattr_destroy(&attributes);
    if (actions_made) posix_spawn_file_actions_destroy(&actions);
    std::free(bytes);
    std::free(argv);
  }
};

template <typename Unit>
bool readable(const Unit* argument) {
  return reinterpret_cast<std::uintptr_t>(argument) >= kLowestReadableArgument;
}

// Returns the wide argument `argument` as UTF-8, which a POSIX program takes
// its arguments in, at `out`, NUL-terminated, and where the writing ended.
// UTF-16 gives at most three bytes per unit.
char* write_utf8(const char16_t* argument, char* out) {
  if (readable(argument)) convert_utf16_to_utf8(std::u16string_view(argument), [&](char c) { *out++ = c; });
  *out++ = '\0';
  return out;
}

// Fills in the argv of the tool: its path, the operation word and the
// arguments, narrow ones as the host gave them (POSIX has no thread code
// page: a native host passes UTF-8) and wide ones in UTF-8. Returns false
// when memory has run out.
bool make_argv(const CallDirectory& directory, const ToolArguments& arguments, StartMemory& memory) {
  std::size_t room = arguments.operation_word.size() + 1;
  for (std::size_t i = 0; i < arguments.count; ++i) {
    if (arguments.wide != nullptr) {
      room += readable(arguments.wide[i]) ? 3 * std::u16string_view(arguments.wide[i]).size() + 1 : 1;
    }
  }
  memory.bytes = static_cast<char*>(std::malloc(room));
  memory.argv = static_cast<char**>(std::malloc((arguments.count + 3) * sizeof(char*)));
  if (memory.bytes == nullptr || memory.argv == nullptr) return false;
  char* out = memory.bytes;
  memory.argv[0] = const_cast<char*>(directory.tool_path);
  memory.argv[1] = out;
  std::memcpy(out, arguments.operation_word.data(), arguments.operation_word.size());
  out += arguments.operation_word.size();
  *out++ = '\0';
  for (std::size_t i = 0; i < arguments.count; ++i) {
    if (arguments.wide != nullptr) {
      memory.argv[i + 2] = out;
      out = write_utf8(arguments.wide[i], out);
    } else {
      memory.argv[i + 2] = const_cast<char*>(readable(arguments.narrow[i]) ? arguments.narrow[i] : "");
    }
  }
  memory.argv[arguments.count + 2] = nullptr;
  return true;
}

// Starts the tool with `arguments`; returns its process id, or -1 with the
// error in `error`.
pid_t start_export_tool(const CallDirectory& directory, const ToolArguments& arguments, int& error) {
  StartMemory memory;
  error = ENOMEM;
  if (!make_argv(directory, arguments, memory)) return -1;
  // The tool starts in the call's directory, which the host's current
  // directory may no longer be.
  memory.actions_made = posix_spawn_file_actions_init(&memory.actions) == 0;
  if (!memory.actions_made) return -1;
  error = posix_spawn_file_actions_addfchdir_np(&memory.actions, directory.descriptor);
  if (error != 0) return -1;
  // The tool leads a process group of its own, so that its end reaches the
  // processes it starts, unless they leave the group.
  memory.attributes_made = posix_spawnattr_init(&memory.attributes) == 0;
  if (!memory.attributes_made) return -1;
  error = posix_spawnattr_setflags(&memory.attributes, POSIX_SPAWN_SETPGROUP);
  if (error == 0) error = posix_spawnattr_setpgroup(&memory.attributes, 0);
  if (error != 0) return -1;
  pid_t pid = 0;
  error = posix_spawn(&pid, directory.tool_path, &memory.actions, &memory.attributes, memory.argv, environ);
  return error == 0 ? pid : -1;
}

// Waits for the tool to end, until `deadline` at the latest, and puts its
// wait status in `status`. Returns false when the deadline came first.
bool wait_for_tool(pid_t tool, std::uint64_t deadline, int& status) {
  const int options = deadline == kNoDeadline ? 0 : WNOHANG;
  for (;;) {
    const pid_t ended = waitpid(tool, &status, options);
    if (ended == tool || (ended < 0 && errno != EINTR)) return true;
    if (ended == 0) {
      if (clock_milliseconds() >= deadline) return false;
      pause_a_little();
    }
  }
}

}  // namespace

// POSIX builds lower the tool's priority and leave the host's own alone. Only
// the tool itself can be waited for once it is ended: the processes of its
// group are not this process's children. A process id holds nothing to
// release once the process has been waited for.
ToolRun run_export_tool(const CallDirectory& directory, const ToolArguments& arguments,
                        std::uint64_t deadline) noexcept {
  int error = 0;
  const pid_t tool = start_export_tool(directory, arguments, error);
  if (tool < 0) return {ToolOutcome::not_started, windows_error_of(error), 0};
  setpriority(PRIO_PROCESS, static_cast<id_t>(tool), 19);
  int status = 0;
  if (wait_for_tool(tool, deadline, status)) {
    // A tool ended by a signal gets the exit code a shell gives it.
    const int exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {ToolOutcome::ended, 0, static_cast<std::uint32_t>(exit_code)};
  }
  if (kill(-tool, SIGKILL) != 0) kill(tool, SIGKILL);
  const bool gone = wait_for_tool(tool, clock_milliseconds() + kToolEndBound, status);
  return {gone ? ToolOutcome::ended_by_call : ToolOutcome::not_gone, 0, 0};
}

}  // namespace tekvo::platform
