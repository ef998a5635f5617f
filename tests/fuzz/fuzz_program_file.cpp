// Feeds arbitrary bytes as a program's file through the reading that --check
// does of the export tool: the sanitizers catch any read past the bytes, and
// what the reading finds must lie within them and agree with the headers'
// own reading.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "program_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tekvo::query::ProgramFile;
  const ProgramFile program = tekvo::query::read_program_file(data, size);
  if (program.kind == ProgramFile::Kind::damaged && program.damage.empty()) std::abort();
  if (program.kind != ProgramFile::Kind::program) {
    if (!program.manifest.empty()) std::abort();
    return 0;
  }
  const auto* start = reinterpret_cast<const char*>(data);
  if (!program.manifest.empty() &&
      (program.manifest.data() < start || program.manifest.size() > size ||
       program.manifest.data() - start > static_cast<std::ptrdiff_t>(size - program.manifest.size()))) {
    std::abort();
  }
  const auto headers = tekvo::query::read_pe_headers(data, size);
  if (!headers || headers->machine != program.headers.machine || headers->is_dll != program.headers.is_dll) {
    std::abort();
  }
  const std::string level = tekvo::query::requested_execution_level(program.manifest);
  if (program.manifest.find(level) == std::string::npos) std::abort();
  return 0;
}
