// These helpers start another program from a test or a test tool, and wait
// for it (Windows only).
#ifndef TEKVO_TESTS_SUPPORT_START_PROCESS_H
#define TEKVO_TESTS_SUPPORT_START_PROCESS_H

#include <filesystem>
#include <optional>
#include <string>

namespace tekvo::test {

// StandardHandles are the standard handles a started program gets; each must
// be inheritable.
struct StandardHandles {
  void* input;
  void* output;
  void* error;
};

// A ProcessStart says what to start: the program, the rest of its command line
// after the program's quoted path, and optionally its working directory (empty:
// this process's current one), its standard handles (none: it inherits no
// handle of this process) and CreateProcessW's creation flags.
struct ProcessStart {
  std::filesystem::path program;
  std::wstring arguments;
  std::filesystem::path directory = {};
  std::optional<StandardHandles> standard_handles = std::nullopt;
  unsigned long creation_flags = 0;
};

// wait() gives this exit code for a program that could not be started.
inline constexpr unsigned long kNotStarted = 1000;

// A Process is a started program. It runs on when the object goes: only its
// handle is closed then.
class Process {
 public:
  explicit Process(const ProcessStart& start);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return handle_ != nullptr; }
  void* handle() const { return handle_; }
  // Waits for its end; returns its exit code, or kNotStarted.
  unsigned long wait() const;

 private:
  void* handle_ = nullptr;
};

// Returns the path of this process's own program.
std::filesystem::path this_program();

}  // namespace tekvo::test

#endif
