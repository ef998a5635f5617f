#include "working_directory.h"

#ifdef _WIN32
#include <process.h>

#include "start_process.h"
#else
#include <unistd.h>
#endif

#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

namespace tekvo::test {
namespace fs = std::filesystem;

namespace {

unsigned long process_id() {
#ifdef _WIN32
  return static_cast<unsigned long>(_getpid());
#else
  return static_cast<unsigned long>(getpid());
#endif
}

}  // namespace

// The name holds the time as well as the process id: Wine reuses process ids,
// and an earlier run may have left a directory behind.
fs::path unused_temporary_path(const std::u16string& suffix, const fs::path& parent) {
  static unsigned counter = 0;
  const fs::path folder = parent.empty() ? fs::temp_directory_path() : parent;
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  for (;;) {
    const std::string name = "tekvo_test_" + std::to_string(process_id()) + "_" +
                             std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) +
                             "_" + std::to_string(++counter);
    fs::path path = folder / name;
    path += fs::path(suffix);
    std::error_code ignored;
    if (!fs::exists(path, ignored)) return path;
  }
}

WorkingDirectory::WorkingDirectory(const std::u16string& name_suffix, const fs::path& parent)
    : previous_(fs::current_path()) {
  // Another process may take the unused path first; only the one that made
  // the directory owns it.
  do path_ = unused_temporary_path(name_suffix, parent);
  while (!fs::create_directories(path_));
  fs::current_path(path_);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
  // A read-only result file would stop the removal on Windows.
  fs::permissions(result_file_path(), fs::perms::owner_write, fs::perm_options::add, ignored);
  // The last tool's process may hold its program file for a moment after its end.
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::error_code error;
    fs::remove_all(path_, error);
    if (!error) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

fs::path WorkingDirectory::tool_path() const {
#ifdef _WIN32
  return path_ / "tekvo_exp_cmd.exe";
#else
  return path_ / "tekvo_exp_cmd";
#endif
}

void WorkingDirectory::install_stand_in() const {
#ifdef _WIN32
  // Under Wine the build tree's paths are not Windows paths: the stand-in is
  // found beside the test program.
  fs::copy_file(this_program().parent_path() / "tekvo_exp_cmd.exe", tool_path());
#else
  fs::copy_file(TEKVO_STAND_IN_TOOL, tool_path());
#endif
}

void WorkingDirectory::write_result_file(const std::string& bytes) const {
  fs::create_directories(path_ / "data");
  std::ofstream(result_file_path(), std::ios::binary) << bytes;
}

std::string WorkingDirectory::result_file_bytes() const {
  std::ifstream input(result_file_path(), std::ios::binary);
  return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

bool WorkingDirectory::result_file_exists() const {
  std::error_code ignored;
  return fs::exists(result_file_path(), ignored);
}

}  // namespace tekvo::test
