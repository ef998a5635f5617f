// This header holds what the Windows layer offers besides platform.h: the
// pieces that the DLL's entry point, the command-line host and the tests of
// the Windows build reach directly.
#ifndef TEKVO_PLATFORM_PLATFORM_WINDOWS_H
#define TEKVO_PLATFORM_PLATFORM_WINDOWS_H

#include <windows.h>
#include <shellapi.h>

#include <cstddef>
#include <cstdint>

#include "compose_tool_parameters.h"
#include "platform/platform.h"

namespace tekvo::platform {

// Keeps a duplicate of the process's standard output handle as it stands now,
// for the notices; the DLL's entry point calls it when the DLL is loaded, and
// release_standard_output when it is unloaded. Without a usable handle the
// notices are dropped.
void keep_standard_output() noexcept;
void release_standard_output() noexcept;

// Returns a path that Windows fills in through `ask(buffer, room)`, which
// answers with the path's length, or, when the room is too small, with the
// room it needs (its NUL included), or 0 when it fails. The path lies in a
// block from allocate_memory; the result is null when there is no path. The
// layer and the command-line host read every such path through it.
template <typename Ask>
wchar_t* system_path(Ask ask, std::size_t& length) noexcept {
  DWORD room = MAX_PATH;
  // The path may grow between two calls; a few tries are enough.
  for (int attempt = 0; attempt < 4; ++attempt) {
    auto* const path = static_cast<wchar_t*>(allocate_memory(room * sizeof(wchar_t)));
    if (path == nullptr) return nullptr;
    const DWORD answer = ask(path, room);
    if (answer != 0 && answer < room) {
      length = answer;
      return path;
    }
    release_memory(path);
    if (answer == 0) return nullptr;
    room = answer;
  }
  return nullptr;
}

// The ending of a program's file, which follows the tool's name of
// CallFiles.
inline constexpr wchar_t kProgramEnding[] = L".exe";

// The calling thread's ANSI code page (CP_THREAD_ACP), in which the narrow
// arguments are composed.
extern const CodePage kThreadAnsiCodePage;

// The shell starts no program by a path of MAX_PATH units or more, which the
// tool's path is in a directory of 242 units or more.
inline constexpr std::size_t kLongestStartedPath = MAX_PATH - 1;

// Returns the directory `path`, `length` units, as the tool, whose file name
// is `tool_file_length` units, is started in it and by it when the tool's path
// in it is too long for the shell: its short path (8.3 names), without a long
// path prefix, in a block from allocate_memory, its length in `start_length`.
// Returns null when the tool's path fits as it is, and when no shorter path
// can be had (the volume keeps no 8.3 names) or memory has run out: the tool
// is then started by `path`.
wchar_t* tool_start_directory(const wchar_t* path, std::size_t length, std::size_t tool_file_length,
                              std::size_t& start_length) noexcept;

// Returns the length in UTF-16 units of the full path by which the directory's
// tool is started, as it stands on the tool's command line.
std::size_t export_tool_path_length(const CallDirectory& directory) noexcept;

// Returns the record the export tool is started with: `tool_path` opened hidden
// in `directory` with `parameters`, its process handle kept for the wait. The
// shell shows no message of its own when the start fails and makes no check of
// the file's download zone, since no one may be there to answer either.
SHELLEXECUTEINFOW export_tool_start_record(const wchar_t* tool_path, const wchar_t* directory,
                                           const wchar_t* parameters) noexcept;

// Opens `path` as a call opens its result file: read-only, only if it exists,
// sharing read and write access (not delete access) with other openers, with
// identification as the only security quality of service a pipe server would
// get. Anything but a file on disk does not open (the last error is then
// ERROR_BAD_FILE_TYPE). Returns INVALID_HANDLE_VALUE when it does not open.
HANDLE open_as_result_file(const wchar_t* path) noexcept;

// The locks of a directory are named "Local\" or "Global\", the stem below and
// a 64-bit FNV-1a hash of the directory's path in one spelling for every way
// of naming it, which fits any path into the limit of a name. The locks of its
// data folder, where the result file lies, are named alike with a stem of
// their own, so that directories whose data folder is one folder through a
// link share them.
inline constexpr wchar_t kLockNameStem[] = L"tekvo_DLL.directory.";
inline constexpr wchar_t kDataFolderLockNameStem[] = L"tekvo_DLL.data.";
inline constexpr std::size_t kLockNameRoom = 8 + sizeof kLockNameStem / sizeof(wchar_t) + 16;
static_assert(sizeof kDataFolderLockNameStem <= sizeof kLockNameStem, "every lock's name fits its room");

// Computes the hash of the directory that `path`, of `length` units, names: its
// final path (with the "\\?\" or "\\?\UNC\" prefix that
// GetFinalPathNameByHandleW gives) or its full path. The prefix is dropped,
// "\\?\UNC\" becoming the "\\" of a network path, and the rest upper-cased, so
// that both give one hash. Returns false when memory has run out or the path
// cannot be upper-cased.
bool directory_path_hash(const wchar_t* path, std::size_t length, std::uint64_t& hash) noexcept;

// Computes the hash of the directory at the full path `path`: of its final
// path (links, 8.3 names and letter case resolved) where that can be had, of
// its full path otherwise. Returns false when neither can be had.
bool directory_lock_hash(const wchar_t* path, std::uint64_t& hash) noexcept;

// Computes the hash of the data folder `data_folder` of the directory at the
// full path `path`: of the folder's final path (so that a data folder that is
// a junction or a symbolic link gives the hash of the folder it leads to)
// where the folder exists, of the directory's final or full path with the
// folder's name added where it does not, which is the final path the folder
// gets once made. Returns false when no path can be had.
bool data_folder_lock_hash(const wchar_t* path, const wchar_t* data_folder, std::uint64_t& hash) noexcept;

// Writes the name of the lock with `stem` in `name_space` ("Local\" or
// "Global\").
void write_lock_name(wchar_t (&name)[kLockNameRoom], const wchar_t* name_space, std::uint64_t hash,
                     const wchar_t* stem = kLockNameStem) noexcept;

}  // namespace tekvo::platform

#endif
