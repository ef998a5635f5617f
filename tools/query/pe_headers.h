// These functions read what a loaded module's headers say of it, and tell a
// processor's bitness by name and whether this Windows runs its programs.
#ifndef TEKVO_TOOLS_QUERY_PE_HEADERS_H
#define TEKVO_TOOLS_QUERY_PE_HEADERS_H

#include <cstdint>
#include <optional>
#include <string>

#include "program_file.h"

namespace tekvo::query {

// Reads the headers of the module loaded at `module` (an HMODULE).
std::optional<PeHeaders> loaded_module_headers(const void* module);

// Returns "32-bit", "64-bit", "64-bit ARM", or "machine 0xNNNN" for another
// machine.
std::wstring bitness_name(std::uint16_t machine);

// Tells whether this Windows can run a program for `machine`.
bool runs_here(std::uint16_t machine);

}  // namespace tekvo::query

#endif
