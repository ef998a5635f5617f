#include "windows_test_support.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "answers_file.h"
#include "hex.h"
#include "operation_call.h"
#include "start_process.h"

namespace tekvo::test {
namespace fs = std::filesystem;

namespace {

HMODULE library = nullptr;
HANDLE notice_reader = INVALID_HANDLE_VALUE;

fs::path temporary_folder() {
  wchar_t temporary[MAX_PATH];
  GetTempPathW(MAX_PATH, temporary);
  return temporary;
}

// Returns a path in `parent` (the temporary folder when empty) that nothing
// holds yet; Wine reuses process ids, and an earlier run may have left a
// directory behind.
fs::path unique_temporary_path(const std::u16string& suffix, const fs::path& parent = {}) {
  static unsigned counter = 0;
  const fs::path folder = parent.empty() ? temporary_folder() : parent;
  for (;;) {
    const std::wstring name = L"tekvo_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                              std::to_wstring(GetTickCount64()) + L"_" + std::to_wstring(++counter) +
                              std::wstring(suffix.begin(), suffix.end());
    const fs::path path = folder / name;
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return path;
  }
}

}  // namespace

const QueryOperation& query_operation(const std::string& name) {
  for (const QueryOperation& operation : kQueryOperations)
    if (name == operation.name) return operation;
  throw std::invalid_argument("no export " + name);
}

fs::path binary_directory() { return this_program().parent_path(); }

void load_library_capturing_notices() {
  const fs::path capture = unique_temporary_path(u"_notices.bin");
  const HANDLE writer = CreateFileW(capture.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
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
  library = LoadLibraryW((binary_directory() / L"tekvo_DLL.dll").c_str());
  SetStdHandle(STD_OUTPUT_HANDLE, original);
  if (library == nullptr) throw std::runtime_error("cannot load tekvo_DLL.dll");
}

void* library_handle() { return library; }

void* export_address(const char* name) { return reinterpret_cast<void*>(GetProcAddress(library, name)); }

std::string take_notices() {
  std::string notices;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(notice_reader, buffer, sizeof buffer, &read, nullptr) && read > 0) notices.append(buffer, read);
  return notices;
}

char* call_export(const std::string& name, const std::vector<const char*>& arguments) {
  const QueryOperation& operation = query_operation(name);
  if (arguments.size() != operation.argument_count) throw std::invalid_argument("wrong argument count for " + name);
  void* address = export_address(operation.name);
  if (address == nullptr) throw std::runtime_error("export missing: " + name);
  return call_operation(operation, address, arguments.data(), arguments.size());
}

std::string take_block(char* block, std::size_t size) {
  if (block == nullptr) {
    ADD_FAILURE() << "the call returned null";
    return {};
  }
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
  const std::string bytes = take_block(block, text.size() + 1);
  return bytes.substr(0, text.size());
}

WorkingDirectory::WorkingDirectory(const std::u16string& name_suffix, const fs::path& parent)
    : previous_(fs::current_path()), path_(unique_temporary_path(name_suffix, parent)) {
  fs::create_directories(path_);
  fs::current_path(path_);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
  // A read-only result file would stop the removal.
  SetFileAttributesW((path_ / L"data" / L"temp.log").c_str(), FILE_ATTRIBUTE_NORMAL);
  // The last tool's process may hold its program file for a moment after its end.
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::error_code error;
    fs::remove_all(path_, error);
    if (!error) return;
    Sleep(100);
  }
}

void WorkingDirectory::install_tool(const wchar_t* program) const {
  fs::copy_file(binary_directory() / program, path_ / L"tekvo_exp_cmd.exe");
}

void WorkingDirectory::write_probe_script(const std::string& script) const {
  std::ofstream(path_ / L"probe_script.txt", std::ios::binary) << script;
}

void WorkingDirectory::write_result_file(const std::string& bytes) const {
  fs::create_directories(path_ / L"data");
  std::ofstream(path_ / L"data" / L"temp.log", std::ios::binary) << bytes;
}

void WorkingDirectory::write_answers_file(const std::string& answers) const {
  std::ofstream(path_ / stand_in::kAnswersFileName, std::ios::binary) << answers;
}

bool WorkingDirectory::result_file_exists() const {
  return GetFileAttributesW((path_ / L"data" / L"temp.log").c_str()) != INVALID_FILE_ATTRIBUTES;
}

ProbeRecord WorkingDirectory::take_probe_record() const {
  ProbeRecord record;
  const fs::path file = path_ / L"probe_record.txt";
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
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    const std::u16string text = units_of_hex<char16_t>(value);
    if (key == "command_line") record.command_line = text;
    if (key == "shell_argument") record.shell_arguments.push_back(text);
    if (key == "crt_argument") record.crt_arguments.push_back(text);
    if (key == "current_directory") record.current_directory = text;
  }
  input.close();
  std::error_code ignored;
  fs::remove(file, ignored);
  return record;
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
  while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += static_cast<long long>(region.RegionSize);
    const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    if (next <= address) break;
    address = next;
  }
  return total;
}

unsigned long run_child(const std::string& scenario) {
  const Process child({this_program(), L"--child " + std::wstring(scenario.begin(), scenario.end()), {},
                       std::nullopt, NORMAL_PRIORITY_CLASS});
  if (!child.started()) ADD_FAILURE() << "cannot start the child for " << scenario;
  return child.wait();
}

}  // namespace tekvo::test
