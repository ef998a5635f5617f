// These functions read a Windows program's or DLL's file from the disk, each
// no further than a bound, and give its bytes to the readers of
// program_file.h.
#ifndef TEKVO_TOOLS_QUERY_PROGRAM_ON_DISK_H
#define TEKVO_TOOLS_QUERY_PROGRAM_ON_DISK_H

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "program_file.h"

namespace tekvo::query {

// --check reads the export tool whole up to this size, to hold its sections
// and manifest against its bytes; of a larger file it reads the headers alone.
inline constexpr std::size_t kLargestCheckedProgram = 64 * 1024 * 1024;

// Reads a file's first `limit` bytes, or all of them when it is shorter;
// returns false, with the error, when the file cannot be opened or read.
// `whole` tells whether the bytes read are the whole file.
bool read_file_start(const std::wstring& path, std::size_t limit, std::vector<unsigned char>& bytes, DWORD& error,
                     bool* whole = nullptr);

// Reads the headers at the start of the file at `path`; returns nullopt when
// it cannot be read or they are not those of a Windows program or DLL.
std::optional<PeHeaders> file_headers(const std::wstring& path);

// Returns what a program's bytes say of it: all of it when they are the
// `whole` file, and what its headers say, as a program with no manifest, when
// they are only its start.
ProgramFile read_program_start(const std::vector<unsigned char>& bytes, bool whole);

// Returns the execution level that the program at `path` asks for: in its
// embedded manifest, or else in the manifest beside it, the file named after
// it with ".manifest".
std::string program_execution_level(const ProgramFile& program, const std::wstring& path);

}  // namespace tekvo::query

#endif
