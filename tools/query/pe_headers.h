// These functions read what a Windows program's or DLL's headers say of it,
// its processor and whether it is a DLL, from a file's first bytes or a
// loaded module.
#ifndef TEKVO_TOOLS_QUERY_PE_HEADERS_H
#define TEKVO_TOOLS_QUERY_PE_HEADERS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tekvo::query {

struct PeHeaders {
  std::uint16_t machine = 0;  // IMAGE_FILE_MACHINE_*
  bool is_dll = false;
};

// kHeadersSize bytes of a file's start hold its headers, for any file the
// tools here meet; a loaded module's headers lie in its first page, which is
// at least as long.
inline constexpr std::size_t kHeadersSize = 4096;

// Reads the headers among the first `size` bytes at `bytes`; returns nullopt
// when they are not those of a Windows program or DLL (a DOS program's, or no
// program's).
std::optional<PeHeaders> read_pe_headers(const unsigned char* bytes, std::size_t size);

// Reads the headers of the module loaded at `module` (an HMODULE).
std::optional<PeHeaders> loaded_module_headers(const void* module);

// Returns "32-bit", "64-bit", "64-bit ARM", or "machine 0xNNNN" for another
// machine.
std::wstring bitness_name(std::uint16_t machine);

// Tells whether this Windows can run a program for `machine`.
bool runs_here(std::uint16_t machine);

}  // namespace tekvo::query

#endif
