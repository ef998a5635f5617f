// These functions read what a Windows program's or DLL's file says of it: its
// processor, whether it is a DLL, whether its sections and its manifest lie
// within the file, and the execution level the manifest asks for. They read
// the bytes alone, each field held against the bytes there are, so that a file
// cut short or damaged is told as such and never read past; they build on any
// system, for the tests and the fuzzer too.
#ifndef TEKVO_TOOLS_QUERY_PROGRAM_FILE_H
#define TEKVO_TOOLS_QUERY_PROGRAM_FILE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// A ProgramFile is what a whole file's bytes say of it as a Windows program.
struct ProgramFile {
  enum class Kind {
    not_a_program,  // no "MZ" at its start, or a DOS program without a PE header
    damaged,        // a PE file that ends too early or whose fields point past its data
    program,        // a PE file whose headers, sections and manifest lie within it
  };
  Kind kind = Kind::not_a_program;
  PeHeaders headers;  // of a program; of a damaged file, as far as they were read
  // What is wrong with a damaged file, as the end of a sentence: "the data of
  // its section .rsrc ends at byte 9216, past the file's end at byte 1024".
  std::string damage;
  // The embedded manifest (resource 1 of type RT_MANIFEST, its first
  // language) of a program, within the bytes read; empty when it has none.
  std::string_view manifest;
};

// Reads the `size` bytes at `bytes`, the whole of a file.
ProgramFile read_program_file(const unsigned char* bytes, std::size_t size);

// Returns the execution level that a manifest asks for, the value of
// <requestedExecutionLevel level="..."/>, or the empty text when it asks for
// none.
std::string requested_execution_level(std::string_view manifest);

}  // namespace tekvo::query

#endif
