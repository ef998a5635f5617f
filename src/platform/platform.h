// This header is the only interface between the query bridge and the
// operating system.
//
// Every system call the library makes goes through these functions, so that
// the core (composition, collection, the query flow) builds and is tested on
// any platform. platform.windows.cpp is the real one; platform.posix.cpp lets
// the core run natively under sanitizers and fuzzers. The build picks one.
// The functions fill buffers that their caller owns, and hand out the system's
// objects as a Handle; none of them knows a type of the core.
#ifndef TEKVO_PLATFORM_PLATFORM_H
#define TEKVO_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>

namespace tekvo::platform {

// A Handle is an object of the system: a HANDLE on Windows, a file descriptor
// or a process id on POSIX. kNoHandle stands for none, whatever the call that
// gave it.
using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

// --- Memory ------------------------------------------------------------------

// Allocates a block of `size` bytes. Every block the library allocates, the
// answer block and its own temporaries alike, comes from the heap that the
// host releases answer blocks to with the platform's documented call (on
// Windows: HeapFree(GetProcessHeap(), 0, p)). Returns null on failure.
void* allocate_memory(std::size_t size) noexcept;

// Resizes a block from allocate_memory, moving it if need be, and keeps its
// bytes up to the smaller size. Returns null on failure; the block is then
// unchanged and still allocated.
void* resize_memory(void* block, std::size_t size) noexcept;

// Releases a block from allocate_memory that the host will not get.
void release_memory(void* block) noexcept;

// Ends the process at once. It serves the one state the library cannot answer
// from: no memory left even for a one-byte answer block.
[[noreturn]] void fail_fast(const char* reason) noexcept;

// --- Code page ---------------------------------------------------------------

// Returns the number of UTF-16 units that `narrow`, `bytes` long and followed
// by its NUL, converts to in the calling thread's ANSI code page, the NUL left
// out. It is converted with its NUL, as one string, so that a lead byte at its
// end converts as in any NUL-terminated string. Returns 0 when it converts to
// nothing.
std::size_t thread_ansi_utf16_length(const char* narrow, std::size_t bytes) noexcept;

// Converts `narrow` as thread_ansi_utf16_length counts it into `out`, which
// has room for `room` units: that length and one more for the NUL, which the
// conversion writes too. Returns the units written before the NUL.
std::size_t convert_thread_ansi_to_utf16(const char* narrow, std::size_t bytes, char16_t* out,
                                         std::size_t room) noexcept;

// --- Time ----------------------------------------------------------------------

// Returns milliseconds on a clock that never goes back, for the deadline of a
// call, so that setting the system's time moves no deadline.
std::uint64_t clock_milliseconds() noexcept;

// kNoDeadline is the deadline of a call that waits without a time limit.
inline constexpr std::uint64_t kNoDeadline = UINT64_MAX;

// --- The process's environment -------------------------------------------------

// Reads the variable `name` of the process's own environment (not a copy
// that a C runtime keeps) into `value`, which has room for `room` units, its
// NUL included. Returns the units read before the NUL: 0 when the variable is
// not set or empty, and `room` when its value does not fit, which then leaves
// nothing of use in `value`.
std::size_t read_environment_variable(const char16_t* name, char16_t* value, std::size_t room) noexcept;

// Sets the variable `name` to the NUL-terminated `value` and reads what it
// held before into `previous` as read_environment_variable does, both under
// one lock, so that the exchanges of all threads follow one another and each
// reads what the one before it wrote. When the variable cannot be written (no
// memory left), it keeps its value.
std::size_t exchange_environment_variable(const char16_t* name, const char16_t* value, char16_t* previous,
                                          std::size_t room) noexcept;

// --- The directory of a call -------------------------------------------------

// A CallDirectory is the directory one call works in: the host's current
// directory, read once when the call begins. The call's lock, the tool's path
// and the directory it starts in, and the result file are all found through it,
// so that a host that changes its current directory while the call runs (a file
// dialog on another thread does) moves nothing of the call. Its layout is the
// platform's own.
struct CallDirectory;

// Reads the current directory for a new call. Returns null when it cannot be
// read or memory has run out.
CallDirectory* open_call_directory() noexcept;

// Gives back everything of the directory, its lock included.
void close_call_directory(CallDirectory* directory) noexcept;

// Calls in one working directory share its result file, so each call holds
// the directory's lock from composing to the returned block: calls from the
// threads of one process and from other processes in the same directory are
// served one after the other, and calls in other directories are not held up.
// Waits for the lock until `deadline` at the latest (kNoDeadline: without a
// time limit) and takes it. A lock left behind by a thread or process that
// ended while it held it is taken over. When no lock can be made, the call
// goes on without it. Returns false when the deadline came first: then
// nothing of the lock is held. The lock goes with close_call_directory.
bool lock_call_directory(CallDirectory& directory, std::uint64_t deadline) noexcept;

// --- The export tool ---------------------------------------------------------

// Returns the length in UTF-16 units of the full path of the directory's
// tekvo_exp_cmd.exe, as the start puts it on the tool's command line.
std::size_t export_tool_path_length(const CallDirectory& directory) noexcept;

// Starts the directory's tekvo_exp_cmd.exe hidden, in that directory, with the
// `length` units at `parameters` (which a NUL follows) as its command-line
// arguments. Does nothing else. Returns the tool's process, or kNoHandle when
// it did not start.
Handle start_export_tool(const CallDirectory& directory, const char16_t* parameters, std::size_t length) noexcept;

// Each of these ignores a refusal by the system, since the priorities only
// make a call answer sooner.
void lower_tool_priority(Handle tool) noexcept;
void raise_process_priority() noexcept;
void raise_thread_priority() noexcept;

// Waits for the tool to end, until `deadline` at the latest (kNoDeadline:
// without a time limit). Returns false when the deadline came first.
bool wait_for_tool(Handle tool, std::uint64_t deadline) noexcept;

// kToolEndBound is how long end_tool waits, in milliseconds, for an ended
// tool to be gone. A process stuck in a driver call (a tool that talks to a
// USB key) can outlive its end for as long as the driver keeps it; the call
// does not wait for it beyond this.
inline constexpr std::uint64_t kToolEndBound = 2000;

// Ends the tool's process, and the processes it started where the platform
// can reach them, and waits until they are gone, for kToolEndBound at most.
// Returns false when the tool is not gone by then.
bool end_tool(Handle tool) noexcept;

// Releases what the start kept of the tool.
void close_tool(Handle tool) noexcept;

// --- The result file data\temp.log -------------------------------------------

// Opens the directory's result file for reading, only if it already exists,
// sharing read and write access with other openers, and with the access that
// deleting it through the handle needs where the other openers' sharing allows
// it (else as before, read-only). Only a file on disk opens, at once: a
// directory, a pipe or a device of that name does not. Returns kNoHandle when
// it does not open.
Handle open_result_file(const CallDirectory& directory) noexcept;

// ReadStatus is the outcome of one raw, binary read.
enum class ReadStatus { data, end_of_file, failed };

// Reads up to `capacity` bytes into `buffer`; on `data`, `count` holds how many.
ReadStatus read_result_file(Handle file, char* buffer, std::size_t capacity, std::size_t& count) noexcept;

// Returns the file's size in bytes, or 0 when it cannot be told, which the
// reading takes as a size it does not know.
std::uint64_t result_file_size(Handle file) noexcept;

// Closes the file; a failure is not reported.
void close_result_file(Handle file) noexcept;

// Deletes the file that `file`, opened by open_result_file, has open, and
// closes it. Another file that has taken the result file's name since, such as
// one a late writer put there while the call read, is never deleted. The
// outcome is not reported.
void delete_and_close_result_file(const CallDirectory& directory, Handle file) noexcept;

// Deletes the directory's result file by its name, for a call that did not
// read it; the outcome is not reported.
void delete_result_file(const CallDirectory& directory) noexcept;

// --- Console notices ---------------------------------------------------------

// Writes all `size` bytes unbuffered to the process's standard output as it
// stood when the library was loaded. Returns false when there is no usable
// output or the write failed.
bool write_standard_output(const char* bytes, std::size_t size) noexcept;

}  // namespace tekvo::platform

#endif
