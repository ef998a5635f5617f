// Writes the seed corpora of the fuzzers from the table cases of the tests:
//   write_seeds DIRECTORY   creates DIRECTORY/fuzz_compose, DIRECTORY/fuzz_collect
//                           and DIRECTORY/fuzz_program_file
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compose_cases.h"
#include "compose_tool_parameters.h"
#include "fuzz_inputs.h"
#include "program_file_cases.h"
#include "result_file_cases.h"

namespace {

namespace fs = std::filesystem;

// The seeds keep to libFuzzer's default input limit; larger table files (the
// 64 KiB block cases) would only slow every run, and chunk sizes already move
// the block edges.
constexpr std::size_t kLargestSeed = 4096;

void write_seed(const fs::path& directory, const std::string& name, const std::string& bytes) {
  std::ofstream(directory / name, std::ios::binary) << bytes;
}

std::size_t operation_index(const char* word) {
  for (std::size_t i = 0; i < tekvo::fuzz::kOperationCount; ++i) {
    if (std::strcmp(tekvo::kQueryOperations[i].name, word) == 0) return i;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_seeds DIRECTORY\n");
    return 2;
  }
  const fs::path compose = fs::path(argv[1]) / "fuzz_compose";
  const fs::path collect = fs::path(argv[1]) / "fuzz_collect";
  const fs::path program_file = fs::path(argv[1]) / "fuzz_program_file";
  fs::create_directories(compose);
  fs::create_directories(collect);
  fs::create_directories(program_file);

  for (const tekvo::test::CompositionCase& c : tekvo::test::composition_cases()) {
    std::vector<std::string> arguments;
    for (const char* argument : c.arguments) {
      const bool readable = reinterpret_cast<std::uintptr_t>(argument) >= tekvo::platform::kLowestReadableArgument;
      arguments.emplace_back(readable ? argument : "");
    }
    write_seed(compose, c.name, tekvo::fuzz::encode_compose_input(operation_index(c.operation), arguments));
  }

  for (const tekvo::test::ResultFileCase& c : tekvo::test::result_file_cases()) {
    if (!c.file || c.file->size() > kLargestSeed) continue;
    const std::string name = c.name;
    write_seed(collect, name, tekvo::fuzz::encode_collect_input(*c.file, {}, false));
    write_seed(collect, name + "_bytewise", tekvo::fuzz::encode_collect_input(*c.file, {0}, false));
    write_seed(collect, name + "_failing", tekvo::fuzz::encode_collect_input(*c.file, {0, 2}, true));
  }

  // The small program of each bitness, whole and damaged in each way of the
  // table.
  for (const bool pe32_plus : {false, true}) {
    const std::string bitness = pe32_plus ? "_pe32_plus" : "_pe32";
    const std::string whole = tekvo::test::small_program(pe32_plus);
    write_seed(program_file, "whole" + bitness, whole);
    const tekvo::test::ProgramLayout layout = tekvo::test::locate_program(whole).value();
    for (const tekvo::test::ProgramDamage& damage : tekvo::test::program_damages()) {
      std::string damaged = whole;
      damage.damage(damaged, layout);
      write_seed(program_file, damage.name + bitness, damaged);
    }
  }
  return 0;
}
