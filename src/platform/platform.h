// The only interface between the query bridge and the operating system.
//
// Every system call the library makes goes through these functions, so that the
// core (composition, collection, the query flow) builds and is tested on any
// platform. platform.windows.cpp is the real one; platform.posix.cpp lets the
// core run natively under sanitizers and fuzzers. The build picks one.
#ifndef TEKVO_PLATFORM_PLATFORM_H
#define TEKVO_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>

namespace tekvo {
class WideText;
}

namespace tekvo::platform {

// --- The working directory's lock -------------------------------------------

// Calls in one working directory share its result file, so each call holds
// the directory's lock from composing to the returned block: calls from the
// threads of one process and from other processes in the same directory are
// served one after the other, and calls in other directories are not held up.
// `handles` are the system's objects behind it; only meaningful while `held`.
struct DirectoryLock {
  bool held = false;
  std::intptr_t handles[2] = {};
};

// Waits, without a time limit, for the lock of the current working directory
// and takes it. A lock left behind by a thread or process that ended while it
// held it is taken over. When no lock can be made, returns one that is not
// held, and the call goes on without it.
DirectoryLock lock_working_directory() noexcept;

// Gives the lock back, if it is held.
void unlock_working_directory(DirectoryLock& lock) noexcept;

// --- Result file ".\data\temp.log" -------------------------------------------

// The result file; `handle` is only meaningful while `opened`.
struct ResultFile {
  bool opened = false;
  std::intptr_t handle = 0;
};

// Opens the result file read-only, only if it already exists, sharing read and
// write access (not delete access) with other openers. A directory of that name
// does not open.
ResultFile open_result_file() noexcept;

// The outcome of one raw, binary read.
enum class ReadStatus { data, end_of_file, failed };

// Reads up to `capacity` bytes into `buffer`; on `data`, `count` holds how many.
ReadStatus read_result_file(const ResultFile& file, char* buffer, std::size_t capacity,
                            std::size_t& count) noexcept;

// The file's size in bytes; 0 when it cannot be told.
std::uint64_t result_file_size(const ResultFile& file) noexcept;

// Closes the file; a failure is not reported.
void close_result_file(ResultFile& file) noexcept;

// Deletes the result file; the outcome is not reported.
void delete_result_file() noexcept;

// --- Console notices ---------------------------------------------------------

// Writes all `size` bytes unbuffered to the process's standard output as it
// stood when the library was loaded. Returns false when there is no usable
// output or the write failed.
bool write_standard_output(const char* bytes, std::size_t size) noexcept;

// --- Memory ------------------------------------------------------------------

// Every block the library allocates, the answer block and its own temporaries
// alike, comes from the heap that the host releases answer blocks to with the
// platform's documented call (on Windows: HeapFree(GetProcessHeap(), 0, p)).
// Null on failure.
void* allocate_memory(std::size_t size) noexcept;

// Resizes a block from allocate_memory, moving it if need be, and keeps its
// bytes up to the smaller size. Null on failure; the block is then unchanged
// and still allocated.
void* resize_memory(void* block, std::size_t size) noexcept;

// Releases a block from allocate_memory that the host will not get.
void release_memory(void* block) noexcept;

// Ends the process at once; for the one state the library cannot answer from.
[[noreturn]] void fail_fast(const char* reason) noexcept;

// --- Code page ---------------------------------------------------------------

// Appends to `text` the NUL-terminated string `narrow` of `length` bytes (its
// strlen, which the caller has counted), in the calling thread's ANSI code
// page, converted to UTF-16 (without the terminator). A conversion that yields
// nothing appends nothing. Converts in place at the end of `text`, so a caller
// that has reserved room gets no copy. False, with `text` as it was, when
// memory runs out or the string is too long to convert.
bool append_thread_ansi_as_utf16(WideText& text, const char* narrow, std::size_t length) noexcept;

// --- The export tool ---------------------------------------------------------

// The length in UTF-16 units of the absolute path that ".\tekvo_exp_cmd.exe"
// stands for in the current working directory, as the start will put it on the
// tool's command line. False when it cannot be told.
bool export_tool_path_length(std::size_t& length) noexcept;

// A started tool's process; `handle` is only meaningful while `started`.
struct ToolProcess {
  bool started = false;
  std::intptr_t handle = 0;
};

// Starts ".\tekvo_exp_cmd.exe" hidden, with `parameters` as its command-line
// arguments and the current directory as its own. Does nothing else.
ToolProcess start_export_tool(const WideText& parameters) noexcept;

// Each of these ignores a refusal by the system.
void lower_tool_priority(const ToolProcess& tool) noexcept;
void raise_process_priority() noexcept;
void raise_thread_priority() noexcept;

// Waits without a time limit for the tool to end.
void wait_for_tool(const ToolProcess& tool) noexcept;

// Releases the process handle.
void close_tool(ToolProcess& tool) noexcept;

}  // namespace tekvo::platform

#endif
