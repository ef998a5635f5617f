// The POSIX platform layer: lets the library's core run natively, under
// sanitizers and fuzzers. It mirrors the Windows layer where POSIX has the
// same thing; where it has not, it says so below.
#include "platform.h"

#include "utf.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace tekvo::platform {
namespace {

constexpr char kResultFilePath[] = "data/temp.log";
constexpr char kExportToolPath[] = "./tekvo_exp_cmd";
// Splits a parameters text the way the Windows tool's runtime splits its
// command line after the program name, so the native tool receives the same
// arguments: blanks and tabs separate outside quotes; 2n backslashes and a
// quote give n backslashes and toggle quoting; 2n+1 give n and a literal quote.
std::vector<std::u16string> split_parameters(std::u16string_view line) {
  std::vector<std::u16string> arguments;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
    if (i == line.size()) return arguments;
    std::u16string argument;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == u'\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == u'"') {
        argument.append(backslashes / 2, u'\\');
        if (backslashes % 2 == 1) {
          argument += u'"';
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        argument.append(backslashes, u'\\');
        if (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) argument += line[i++];
      }
    }
    arguments.push_back(std::move(argument));
  }
}

}  // namespace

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

char* allocate_answer_block(std::size_t size) noexcept { return static_cast<char*>(std::malloc(size)); }

char* resize_answer_block(char* block, std::size_t size) noexcept {
  return static_cast<char*>(std::realloc(block, size));
}

void release_answer_block(char* block) noexcept { std::free(block); }

void fail_fast(const char* reason) noexcept {
  std::fprintf(stderr, "%s\n", reason);
  std::abort();
}

// POSIX has no thread code page: narrow strings are taken as UTF-8.
void append_thread_ansi_as_utf16(std::u16string& text, const char* narrow, std::size_t length) {
  text += utf8_to_utf16(std::string_view(narrow, length));
}

std::u16string export_tool_path() {
  std::vector<char> directory(256);
  while (getcwd(directory.data(), directory.size()) == nullptr) {
    if (errno != ERANGE) return {};
    directory.resize(directory.size() * 2);
  }
  std::u16string path;
  append_thread_ansi_as_utf16(path, directory.data(), std::strlen(directory.data()));
  return path + u"/tekvo_exp_cmd";
}

ToolProcess start_export_tool(const std::u16string& parameters) noexcept {
  try {
    std::vector<std::string> arguments{kExportToolPath};
    for (const std::u16string& argument : split_parameters(parameters)) arguments.push_back(utf16_to_utf8(argument));
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, kExportToolPath, nullptr, nullptr, argv.data(), environ) != 0) return {};
    return {true, pid};
  } catch (...) {
    return {};
  }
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
