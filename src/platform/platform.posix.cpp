// The POSIX platform layer: lets the library's core run natively, under
// sanitizers and fuzzers. It mirrors the Windows layer where POSIX has the
// same thing; where it has not, it says so below.
#include "platform.h"

#include "utf.h"
#include "wide_text.h"

#include <fcntl.h>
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
namespace {

constexpr char kResultFilePath[] = "data/temp.log";
constexpr char kExportToolPath[] = "./tekvo_exp_cmd";
// Splits a parameters text the way the Windows tool's runtime splits its
// command line after the program name, so the native tool receives the same
// arguments: blanks and tabs separate outside quotes; 2n backslashes and a
// quote give n backslashes and toggle quoting; 2n+1 give n and a literal quote.
// Writes each argument's units and a NUL after them to `out`, which has room
// for line.size() + 1 units (no argument is longer than its text, and each
// NUL but the last takes the place of a separating blank), and returns how
// many arguments there are.
std::size_t split_parameters(std::u16string_view line, char16_t* out) {
  const auto blank = [&](std::size_t i) { return line[i] == u' ' || line[i] == u'\t'; };
  std::size_t count = 0;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && blank(i)) ++i;
    if (i == line.size()) return count;
    bool quoted = false;
    while (i < line.size() && (quoted || !blank(i))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == u'\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == u'"') {
        for (std::size_t k = 0; k < backslashes / 2; ++k) *out++ = u'\\';
        if (backslashes % 2 == 1) {
          *out++ = u'"';
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        for (std::size_t k = 0; k < backslashes; ++k) *out++ = u'\\';
        if (i < line.size() && (quoted || !blank(i))) *out++ = line[i++];
      }
    }
    *out++ = u'\0';
    ++count;
  }
}

// The blocks of one start, given back however it ends.
struct StartMemory {
  char16_t* arguments = nullptr;
  char* bytes = nullptr;
  char** argv = nullptr;
  ~StartMemory() {
    std::free(arguments);
    std::free(bytes);
    std::free(argv);
  }
};

}  // namespace

// An flock on a descriptor of the directory: every lock takes a descriptor of
// its own, so threads of one process wait for each other as processes do, and
// the lock goes with the descriptor when its process ends.
DirectoryLock lock_working_directory() noexcept {
  const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd);
      return {};
    }
  }
  DirectoryLock lock;
  lock.held = true;
  lock.handles[0] = fd;
  return lock;
}

void unlock_working_directory(DirectoryLock& lock) noexcept {
  if (lock.held) close(static_cast<int>(lock.handles[0]));
  lock = DirectoryLock{};
}

ResultFile open_result_file() noexcept {
  const int fd = open(kResultFilePath, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  // Windows does not open a directory as a file; neither do we.
  struct stat status {};
  if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    close(fd);
    return {};
  }
  return {true, fd};
}

ReadStatus read_result_file(const ResultFile& file, char* buffer, std::size_t capacity,
                            std::size_t& count) noexcept {
  for (;;) {
    const ssize_t got = read(static_cast<int>(file.handle), buffer, capacity);
    if (got > 0) {
      count = static_cast<std::size_t>(got);
      return ReadStatus::data;
    }
    if (got == 0) return ReadStatus::end_of_file;
    if (errno != EINTR) return ReadStatus::failed;
  }
}

std::uint64_t result_file_size(const ResultFile& file) noexcept {
  struct stat status {};
  if (fstat(static_cast<int>(file.handle), &status) != 0 || status.st_size < 0) return 0;
  return static_cast<std::uint64_t>(status.st_size);
}

void close_result_file(ResultFile& file) noexcept {
  close(static_cast<int>(file.handle));
  file = ResultFile{};
}

void delete_result_file() noexcept { unlink(kResultFilePath); }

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
bool append_thread_ansi_as_utf16(WideText& text, const char* narrow, std::size_t length) noexcept {
  if (length == 0) return true;
  const std::size_t start = text.size();
  char16_t* out = text.extend(length);
  if (out == nullptr) return false;
  char16_t* const room = out;
  convert_utf8_to_utf16(std::string_view(narrow, length), [&](char16_t unit) { *out++ = unit; });
  text.truncate(start + static_cast<std::size_t>(out - room));
  return true;
}

bool export_tool_path_length(std::size_t& length) noexcept {
  char* const directory = getcwd(nullptr, 0);
  if (directory == nullptr) return false;
  std::size_t units = 0;
  const auto count = [&](char16_t) { ++units; };
  convert_utf8_to_utf16(directory, count);
  convert_utf8_to_utf16(kExportToolPath + 1, count);  // "/tekvo_exp_cmd"
  std::free(directory);
  length = units;
  return true;
}

ToolProcess start_export_tool(const WideText& parameters) noexcept {
  const std::size_t units = parameters.size() + 1;
  StartMemory memory;
  memory.arguments = static_cast<char16_t*>(std::malloc(units * sizeof(char16_t)));
  if (memory.arguments == nullptr) return {};
  const std::size_t count = split_parameters(parameters.view(), memory.arguments);
  memory.bytes = static_cast<char*>(std::malloc(3 * units));
  memory.argv = static_cast<char**>(std::malloc((count + 2) * sizeof(char*)));
  if (memory.bytes == nullptr || memory.argv == nullptr) return {};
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
  pid_t pid = 0;
  if (posix_spawn(&pid, kExportToolPath, nullptr, nullptr, memory.argv, environ) != 0) return {};
  return {true, pid};
}

void lower_tool_priority(const ToolProcess& tool) noexcept {
  setpriority(PRIO_PROCESS, static_cast<id_t>(tool.handle), 19);
}

// A realtime scheduling class for a native process could starve the machine;
// POSIX builds leave the host's own priority alone.
void raise_process_priority() noexcept {}
void raise_thread_priority() noexcept {}

void wait_for_tool(const ToolProcess& tool) noexcept {
  int status = 0;
  while (waitpid(static_cast<pid_t>(tool.handle), &status, 0) < 0 && errno == EINTR) {
  }
}

void close_tool(ToolProcess& tool) noexcept { tool = ToolProcess{}; }

}  // namespace tekvo::platform
