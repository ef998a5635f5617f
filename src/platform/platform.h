// This header is the only interface between the query bridge and the
// operating system.
//
// Every system call the library makes goes through these functions, so that
// the core (collection, the query flow) builds and is tested on any platform.
// platform.windows.cpp is the real one; platform.posix.cpp lets the core run
// natively under sanitizers and fuzzers. The build picks one. The functions
// fill buffers that their caller owns, and hand out the system's objects as a
// Handle; none of them knows a type of the core. The core hands the layer the
// names of the files a call uses and the tool's arguments as the host gave
// them; how the tool gets them is the layer's own: the Windows layer composes
// a command line with the core's plain composing code (compose_tool_parameters
// and command_line, which the native tests and the fuzzers run), the POSIX
// layer hands them over as the tool's argv.
#ifndef TEKVO_PLATFORM_PLATFORM_H
#define TEKVO_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <string_view>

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

// --- Time ----------------------------------------------------------------------

// Returns milliseconds on a clock that never goes back, for the deadline of a
// call, so that setting the system's time moves no deadline.
std::uint64_t clock_milliseconds() noexcept;

// A UtcTime is the system's time in UTC, to the millisecond, for the trace.
struct UtcTime {
  unsigned year, month, day, hour, minute, second, millisecond;
};
UtcTime utc_time() noexcept;

// Gives the processor to other threads for about a millisecond, for a thread
// that waits for another to finish a short piece of work.
void pause_briefly() noexcept;

// --- Threads, processes and errors -------------------------------------------

std::uint32_t current_thread_id() noexcept;
std::uint32_t current_process_id() noexcept;

// Returns the error of the calling thread's last failed system call, in the
// numbering of Windows (the POSIX layer gives the Windows error of the errno
// it meets), for the cause of a call.
std::uint32_t last_system_error() noexcept;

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

// CallFiles names the files of a call in its directory, as the export tool
// knows them, in ASCII: the tool's program, without the ending the system
// gives a program's file (".exe" on Windows), and the result file in the data
// folder. The layer joins them with its own separator.
struct CallFiles {
  const char* tool;
  const char* data_folder;
  const char* result_file;
};

// Reads the current directory for a new call, whose files `files` names.
// Returns null when it cannot be read or memory has run out.
CallDirectory* open_call_directory(const CallFiles& files) noexcept;

// Gives back everything of the directory, its lock included.
void close_call_directory(CallDirectory* directory) noexcept;

// Copies the directory's path, as the host's current directory gave it, in
// UTF-16, into `out`, which has room for `room` units (no NUL is written);
// returns the path's whole length, which may be more than the room.
std::size_t call_directory_path(const CallDirectory& directory, char16_t* out, std::size_t room) noexcept;

// Returns 0 when the directory can still be opened and the tool can be
// started in it, or else the system's error (ERROR_FILENAME_EXCED_RANGE,
// 206, for a directory whose path is too long to start the tool by), for a
// call that found neither its tool nor its result file there.
std::uint32_t call_directory_error(const CallDirectory& directory) noexcept;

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

// Pointer values below this are not addresses a caller could mean; such an
// argument counts as empty and is never read, as a null one.
inline constexpr std::uintptr_t kLowestReadableArgument = 0x10000;

// ToolArguments are what the tool is started with: the operation word and
// the call's arguments exactly as the host gave them, each NUL-terminated,
// either narrow, in the calling thread's ANSI code page (`narrow`), or UTF-16
// (`wide`); the other pointer is null. An argument that is null or below
// kLowestReadableArgument is an empty argument in its place.
struct ToolArguments {
  std::string_view operation_word;
  std::size_t count;
  const char* const* narrow;
  const char16_t* const* wide;
};

// ToolOutcome is how a run of the tool ended:
//  - not_started: the system did not start it (no such program, no memory, a
//    refusal of the system);
//  - refused_too_long: its arguments can never fit what the system starts a
//    program with, so nothing was started;
//  - ended: it ended by itself;
//  - ended_by_call: the deadline came first, and the call ended it, and the
//    processes it started where the platform can reach them;
//  - not_gone: it was ended at the deadline but is still not gone within
//    kToolEndBound.
enum class ToolOutcome { not_started, refused_too_long, ended, ended_by_call, not_gone };

// ToolRun is the outcome of a run, with the system's error code of the start
// that failed (0 when none failed or the system gave none) and the tool's
// exit code where it ended by itself.
struct ToolRun {
  ToolOutcome outcome;
  std::uint32_t system_error;
  std::uint32_t exit_code;
};

// kToolEndBound is how long a run waits, in milliseconds, for a tool ended at
// its deadline to be gone. A process stuck in a driver call (a tool that talks
// to a USB key) can outlive its end for as long as the driver keeps it; the
// call does not wait for it beyond this.
inline constexpr std::uint64_t kToolEndBound = 2000;

// Runs the directory's export tool once: starts it hidden, in that directory,
// with `arguments`, and waits for it to end, until `deadline` at the latest
// (kNoDeadline: without a time limit); a tool still running then is ended.
// The tool runs at the lowest priority, so that it takes no time from the
// host and the machine's other work; on Windows the host waits at the highest
// priority, so that it goes on as soon as the tool has ended (a native host's
// priority is left alone, since a realtime class could starve the machine). A
// refused priority is ignored. Nothing of the tool is kept once it returns.
ToolRun run_export_tool(const CallDirectory& directory, const ToolArguments& arguments,
                        std::uint64_t deadline) noexcept;

// --- The result file -------------------------------------------------------

// Opens the directory's result file for reading, only if it already exists,
// sharing read and write access with other openers, and with the access that
// deleting it through the handle needs where the other openers' sharing allows
// it (else as before, read-only). Only a file on disk opens, at once: a
// directory, a pipe or a device of that name does not. Returns kNoHandle when
// it does not open, with the system's error in `system_error`
// (ERROR_BAD_FILE_TYPE, 222, for a pipe or a device).
Handle open_result_file(const CallDirectory& directory, std::uint32_t& system_error) noexcept;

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

// Sends `text`, NUL-terminated, to a debugger or a debug-output viewer, where
// the platform has one; nothing else is told of it.
void send_debug_string(const char16_t* text) noexcept;

// --- The trace ---------------------------------------------------------------

// kTraceNameRoom is the longest name of a trace file, in UTF-16 units, its
// NUL included; a longer name turns no trace on.
inline constexpr std::size_t kTraceNameRoom = 1024;

// Copies the name of the trace file that the environment variable
// TEKVO_DLL_TRACE of the process holds now into `name`; returns false when
// it names none.
bool trace_file_name(char16_t (&name)[kTraceNameRoom]) noexcept;

// kTraceFileBound is the size in bytes past which the trace file is renamed
// to its older generation, "<name>.1" (the generation before it is then
// deleted), and a new file begun.
inline constexpr std::uint64_t kTraceFileBound = std::uint64_t{16} * 1024 * 1024;

// Appends the `size` bytes of `line` to the trace file `name` in one write,
// at its end as it stands then in every process that writes it, so that lines
// from any number of threads and processes are never mixed. Does nothing when
// the file is not a file on disk or cannot be written; waits for nothing.
void append_trace_line(const char16_t* name, const char* line, std::size_t size) noexcept;

}  // namespace tekvo::platform

#endif
