// This is the POSIX platform layer, which lets the library's core run
// natively, under sanitizers and fuzzers. It mirrors the Windows layer where
// POSIX has the same thing; where it has not, it says so below.
#include "platform.h"

#include "command_line.h"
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
  // `tool_path_length` is the length in UTF-16 units of the tool's path, so
  // that the core applies the command-line limit as on Windows.
  std::size_t tool_path_length;
};

namespace {

constexpr char kDataFolderPath[] = "data";
constexpr char kResultFilePath[] = "data/temp.log";
constexpr char kExportToolPath[] = "./tekvo_exp_cmd";

// StartMemory holds the blocks of one start and gives them back however the
// start ends.
struct StartMemory {
  char16_t* arguments = nullptr;
  char* bytes = nullptr;
  char** argv = nullptr;
  posix_spawn_file_actions_t actions{};
  bool actions_made = false;
  posix_spawnattr_t attributes{};
  bool attributes_made = false;
  ~StartMemory() {
    if (attributes_made) posix_spawnattr_destroy(&attributes);
    if (actions_made) posix_spawn_file_actions_destroy(&actions);
    std::free(arguments);
    std::free(bytes);
    std::free(argv);
  }
};

}  // namespace

CallDirectory* open_call_directory() noexcept {
  char* const path = getcwd(nullptr, 0);
  if (path == nullptr) return nullptr;
  std::size_t units = 0;
  const auto count = [&](char16_t) { ++units; };
  convert_utf8_to_utf16(path, count);
  convert_utf8_to_utf16(kExportToolPath + 1, count);  // "/tekvo_exp_cmd"
  const int descriptor = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::free(path);
  if (descriptor < 0) return nullptr;
  auto* const directory = static_cast<CallDirectory*>(std::malloc(sizeof(CallDirectory)));
  if (directory == nullptr) {
    close(descriptor);
    return nullptr;
  }
  *directory = CallDirectory{descriptor, -1, units};
  return directory;
}

void close_call_directory(CallDirectory* directory) noexcept {
  if (directory == nullptr) return;
  if (directory->data_descriptor >= 0) close(directory->data_descriptor);
  close(directory->descriptor);
  std::free(directory);
}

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
  int data = openat(directory.descriptor, kDataFolderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

Handle open_result_file(const CallDirectory& directory) noexcept {
  // The file is opened without blocking, so that a FIFO of that name cannot
  // keep the call waiting for a writer. Only a regular file counts, as on
  // Windows only a file on disk does.
  const int fd = openat(directory.descriptor, kResultFilePath, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return kNoHandle;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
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
  if (known && fstatat(directory.descriptor, kResultFilePath, &named_file, AT_SYMLINK_NOFOLLOW) == 0 &&
      named_file.st_dev == read_file.st_dev && named_file.st_ino == read_file.st_ino) {
    unlinkat(directory.descriptor, kResultFilePath, 0);
  }
}

void delete_result_file(const CallDirectory& directory) noexcept {
  unlinkat(directory.descriptor, kResultFilePath, 0);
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

void* allocate_memory(std::size_t size) noexcept { return std::malloc(size); }

void* resize_memory(void* block, std::size_t size) noexcept { return std::realloc(block, size); }

void release_memory(void* block) noexcept { std::free(block); }

void fail_fast(const char* reason) noexcept {
  std::fprintf(stderr, "%s\n", reason);
  std::abort();
}

// POSIX has no thread code page: narrow strings are taken as UTF-8, which
// gives at most one UTF-16 unit per byte.
std::size_t thread_ansi_utf16_length(const char* narrow, std::size_t bytes) noexcept {
  std::size_t units = 0;
  convert_utf8_to_utf16(std::string_view(narrow, bytes), [&](char16_t) { ++units; });
  return units;
}

std::size_t convert_thread_ansi_to_utf16(const char* narrow, std::size_t bytes, char16_t* out,
                                         std::size_t room) noexcept {
  std::size_t units = 0;
  convert_utf8_to_utf16(std::string_view(narrow, bytes), [&](char16_t unit) {
    if (units + 1 < room) out[units++] = unit;
  });
  if (room > 0) out[units] = u'\0';
  return units;
}

std::size_t export_tool_path_length(const CallDirectory& directory) noexcept { return directory.tool_path_length; }

Handle start_export_tool(const CallDirectory& directory, const char16_t* parameters, std::size_t length) noexcept {
  const std::size_t units = length + 1;
  StartMemory memory;
  memory.arguments = static_cast<char16_t*>(std::malloc(units * sizeof(char16_t)));
  if (memory.arguments == nullptr) return kNoHandle;
  const std::size_t count = split_arguments(std::u16string_view(parameters, length), memory.arguments);
  if (count == kUnclearLine) return kNoHandle;
  memory.bytes = static_cast<char*>(std::malloc(3 * units));
  memory.argv = static_cast<char**>(std::malloc((count + 2) * sizeof(char*)));
  if (memory.bytes == nullptr || memory.argv == nullptr) return kNoHandle;
  char* out = memory.bytes;
  const char16_t* argument = memory.arguments;
  memory.argv[0] = const_cast<char*>(kExportToolPath);
  for (std::size_t i = 1; i <= count; ++i) {
    const std::u16string_view units_of(argument);
    memory.argv[i] = out;
    convert_utf16_to_utf8(units_of, [&](char c) { *out++ = c; });
    *out++ = '\0';
    argument += units_of.size() + 1;
  }
  memory.argv[count + 1] = nullptr;
  // The tool starts in the call's directory, which the host's current
  // directory may no longer be.
  memory.actions_made = posix_spawn_file_actions_init(&memory.actions) == 0;
  if (!memory.actions_made || posix_spawn_file_actions_addfchdir_np(&memory.actions, directory.descriptor) != 0)
    return kNoHandle;
  // The tool leads a process group of its own, so that its end reaches the
  // processes it starts, unless they leave the group.
  memory.attributes_made = posix_spawnattr_init(&memory.attributes) == 0;
  if (!memory.attributes_made || posix_spawnattr_setflags(&memory.attributes, POSIX_SPAWN_SETPGROUP) != 0 ||
      posix_spawnattr_setpgroup(&memory.attributes, 0) != 0)
    return kNoHandle;
  pid_t pid = 0;
  if (posix_spawn(&pid, kExportToolPath, &memory.actions, &memory.attributes, memory.argv, environ) != 0)
    return kNoHandle;
  return pid;
}

void lower_tool_priority(Handle tool) noexcept { setpriority(PRIO_PROCESS, static_cast<id_t>(tool), 19); }

// A realtime scheduling class for a native process could starve the machine;
// POSIX builds leave the host's own priority alone.
void raise_process_priority() noexcept {}
void raise_thread_priority() noexcept {}

bool wait_for_tool(Handle tool, std::uint64_t deadline) noexcept {
  const int options = deadline == kNoDeadline ? 0 : WNOHANG;
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(static_cast<pid_t>(tool), &status, options);
    if (ended == static_cast<pid_t>(tool) || (ended < 0 && errno != EINTR)) return true;
    if (ended == 0) {
      if (clock_milliseconds() >= deadline) return false;
      pause_a_little();
    }
  }
}

// Only the tool itself can be waited for: the processes of its group are not
// this process's children.
bool end_tool(Handle tool) noexcept {
  const auto process = static_cast<pid_t>(tool);
  if (kill(-process, SIGKILL) != 0) kill(process, SIGKILL);
  return wait_for_tool(tool, clock_milliseconds() + kToolEndBound);
}

// A process id holds nothing to release once the process has been waited for.
void close_tool(Handle) noexcept {}

}  // namespace tekvo::platform
