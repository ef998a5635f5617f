// These tests check the reading of a program's file that --check does: a
// small image of each bitness read whole, the same image cut at every length
// and damaged field by field, the edges that stay sound, and the execution
// level read from a manifest. Each file is read from a buffer of its exact
// size, so that the sanitizers of the asan preset catch a read past it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_file.h"
#include "program_file_cases.h"

namespace tekvo::query {
namespace {

using test::get32;
using test::ProgramLayout;

// FileBytes holds a file's bytes in a buffer of their exact size, which the
// manifest that read() finds points into.
class FileBytes {
 public:
  // A std::string keeps a NUL behind its contents, so a read one byte too far could go unnoticed
  // there; the vector's copy has no such extra byte.
  explicit FileBytes(const std::string& file) : bytes_(file.begin(), file.end()) {}
  ProgramFile read() const { return read_program_file(bytes_.data(), bytes_.size()); }

 private:
  std::vector<unsigned char> bytes_;
};

// pe32_plus picks the image that small_program builds, and machine is the value its header must
// then read back as.
struct Bitness {
  const char* name;
  bool pe32_plus;
  std::uint16_t machine;
};
const Bitness kBitnesses[] = {{"pe32", false, 0x14C}, {"pe32_plus", true, 0x8664}};

// ASSERT_TRUE cannot be used in a function that returns a value, so a failed search is recorded
// and an empty layout returned.
ProgramLayout layout_of(const std::string& file) {
  const std::optional<ProgramLayout> layout = test::locate_program(file);
  EXPECT_TRUE(layout.has_value());
  return layout.value_or(ProgramLayout{});
}

class SmallProgram : public testing::TestWithParam<Bitness> {};

TEST_P(SmallProgram, IsReadWholeWithItsManifest) {
  // The buffer has a name because the manifest compared below points into it and must not outlive
  // it.
  const FileBytes bytes(test::small_program(GetParam().pe32_plus));
  const ProgramFile program = bytes.read();
  EXPECT_EQ(program.kind, ProgramFile::Kind::program) << program.damage;
  EXPECT_EQ(program.headers.machine, GetParam().machine);
  EXPECT_FALSE(program.headers.is_dll);
  EXPECT_EQ(program.manifest, test::kSmallProgramManifest);
  EXPECT_EQ(requested_execution_level(program.manifest), "asInvoker");
}

// A file cut anywhere loses the data of a section at least.
TEST_P(SmallProgram, CutAtAnyLengthIsDamaged) {
  const std::string whole = test::small_program(GetParam().pe32_plus);
  for (std::size_t size = 0; size < whole.size(); ++size) {
    // The temporary buffer is gone after this statement, so the checks below use the kind and the
    // damage text but never the manifest.
    const ProgramFile program = FileBytes(whole.substr(0, size)).read();
    // With fewer than two bytes the leading MZ mark cannot be whole, so the file is not taken for
    // a program; from two bytes on it is a program cut short.
    const auto expected = size < 2 ? ProgramFile::Kind::not_a_program : ProgramFile::Kind::damaged;
    EXPECT_EQ(program.kind, expected) << "cut at " << size;
    if (size >= 2) {
      EXPECT_NE(program.damage, "") << "cut at " << size;
    }
  }
}

// A SoundEdge is a change that leaves a file sound, or plainly not a program.
// `change` returns the size of the manifest the file then has.
struct SoundEdge {
  const char* name;
  // The offsets in layout are those of the file before the change, and the edit is made in place
  // without altering the file's length.
  std::size_t (*change)(std::string& file, const ProgramLayout& layout);
  ProgramFile::Kind kind;
  bool is_dll;
};

const SoundEdge kSoundEdges[] = {
    {"manifest_up_to_its_sections_end",
     [](std::string& f, const ProgramLayout& l) {
       // The field at offset 4 of the data entry is the manifest's size. With a manifest at 1000
       // and resource data ending at 1024 it becomes 24, so the last byte counted is the last one
       // there.
       test::put32(f, l.manifest_data_entry + 4, static_cast<std::uint32_t>(l.resource_data_end - l.manifest));
       return l.resource_data_end - l.manifest;
     },
     ProgramFile::Kind::program, false},
    {"no_resource_directory",
     [](std::string& f, const ProgramLayout& l) {
       // Having no resources at all is sound: the manifest is empty and no damage is told.
       test::put32(f, l.resource_directory, 0);
       return std::size_t{0};
     },
     ProgramFile::Kind::program, false},
    {"resources_without_a_manifest",
     [](std::string& f, const ProgramLayout& l) {
       test::put32(f, l.manifest_type_entry, 16);
       return std::size_t{0};
     },
     ProgramFile::Kind::program, false},
    // A name in the entry's place (its top bit set) is not the number 24.
    {"manifest_type_given_by_name",
     [](std::string& f, const ProgramLayout& l) {
       // The low bits still say 24, so a reader that dropped the top bit would wrongly find a
       // manifest here.
       test::put32(f, l.manifest_type_entry, 0x80000000 | 24);
       return std::size_t{0};
     },
     ProgramFile::Kind::program, false},
    {"manifest_of_another_number",
     [](std::string& f, const ProgramLayout& l) {
       // The type entry above still leads here, so the reader has to check the number as well as
       // the type.
       test::put32(f, l.manifest_number_entry, 2);
       return std::size_t{0};
     },
     ProgramFile::Kind::program, false},
    {"a_dll",
     [](std::string& f, const ProgramLayout& l) {
       // The flags do not touch the resources, so the manifest must still come back at its full
       // size.
       test::put16(f, l.file_header + 18, 0x2002);
       return test::kSmallProgramManifest.size();
     },
     ProgramFile::Kind::program, true},
    {"a_dos_program",
     [](std::string& f, const ProgramLayout& l) {
       // The four signature bytes stand just before the file header, so PE becomes NE while the MZ
       // mark stays. Such a file is another kind of program, not a damaged one.
       f[l.file_header - 4] = 'N';
       return std::size_t{0};
     },
     ProgramFile::Kind::not_a_program, false},
    {"no_mz",
     [](std::string& f, const ProgramLayout&) {
       // The mark is compared with its case, so a small m is enough to make the file no program.
       f[0] = 'm';
       return std::size_t{0};
     },
     ProgramFile::Kind::not_a_program, false},
};

struct EdgeOfBitness {
  SoundEdge edge;
  Bitness bitness;
};

class SoundEdges : public testing::TestWithParam<EdgeOfBitness> {};

TEST_P(SoundEdges, ReadAsTheyAre) {
  const SoundEdge& c = GetParam().edge;
  std::string file = test::small_program(GetParam().bitness.pe32_plus);
  // The layout is located before the change, as a changed file might no longer let it be found,
  // and the buffer is filled only afterwards.
  const ProgramLayout layout = layout_of(file);
  const std::size_t manifest_size = c.change(file, layout);
  const FileBytes bytes(file);
  const ProgramFile program = bytes.read();
  EXPECT_EQ(program.kind, c.kind) << program.damage;
  EXPECT_EQ(program.damage, "");
  EXPECT_EQ(program.headers.is_dll, c.is_dll);
  // Only the size is compared, since a manifest stretched to its section's end holds more than the
  // original text.
  EXPECT_EQ(program.manifest.size(), manifest_size);
}

// Pairs each edge with each bitness, so the 8 edges give 16 cases.
std::vector<EdgeOfBitness> edges_of_both_bitnesses() {
  std::vector<EdgeOfBitness> cases;
  for (const Bitness& bitness : kBitnesses) {
    for (const SoundEdge& edge : kSoundEdges) cases.push_back({edge, bitness});
  }
  return cases;
}

struct DamageOfBitness {
  test::ProgramDamage damage;
  Bitness bitness;
};

class Damaged : public testing::TestWithParam<DamageOfBitness> {};

TEST_P(Damaged, IsToldWhereItRunsPastItsBytes) {
  std::string file = test::small_program(GetParam().bitness.pe32_plus);
  // layout_of runs on the still sound file, because arguments are evaluated before damage()
  // changes it. The text it returns is the exact message the reader must give.
  const std::string expected = GetParam().damage.damage(file, layout_of(file));
  const FileBytes bytes(file);
  const ProgramFile program = bytes.read();
  EXPECT_EQ(program.kind, ProgramFile::Kind::damaged);
  EXPECT_EQ(program.damage, expected);
  // A damaged file gives no manifest, wherever the damage lies, so no execution level can be taken
  // from it.
  EXPECT_EQ(program.manifest, "");
}

std::vector<DamageOfBitness> damages_of_both_bitnesses() {
  std::vector<DamageOfBitness> cases;
  for (const Bitness& bitness : kBitnesses) {
    for (const test::ProgramDamage& damage : test::program_damages()) cases.push_back({damage, bitness});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, SmallProgram, testing::ValuesIn(kBitnesses),
                         [](const auto& case_info) { return std::string(case_info.param.name); });
// GoogleTest needs unique names made of letters, digits and underscores, so the bitness is
// appended: a_dll_pe32 and a_dll_pe32_plus.
INSTANTIATE_TEST_SUITE_P(Cases, SoundEdges, testing::ValuesIn(edges_of_both_bitnesses()), [](const auto& case_info) {
  return std::string(case_info.param.edge.name) + "_" + case_info.param.bitness.name;
});
INSTANTIATE_TEST_SUITE_P(Cases, Damaged, testing::ValuesIn(damages_of_both_bitnesses()), [](const auto& case_info) {
  return std::string(case_info.param.damage.name) + "_" + case_info.param.bitness.name;
});

struct LevelCase {
  const char* name;
  std::string manifest;
  // Empty when the manifest gives no level that can be read.
  std::string level;
};

class ExecutionLevel : public testing::TestWithParam<LevelCase> {};

TEST_P(ExecutionLevel, IsTheQuotedValueOfTheElementsLevel) {
  EXPECT_EQ(requested_execution_level(GetParam().manifest), GetParam().level);
}

// The search for a level starts at the requestedExecutionLevel element, so one in front of it or
// in another element does not count. In single_quotes the uiAccess value is passed over and
// highestAvailable returned. A value without quotes, or whose closing quote is missing, gives an
// empty level and not the rest of the text; the last cases end early to check that the search
// stops with the manifest.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExecutionLevel,
    testing::Values(LevelCase{"double_quotes", "<requestedExecutionLevel level=\"requireAdministrator\"/>",
                              "requireAdministrator"},
                    LevelCase{"single_quotes", "<requestedExecutionLevel uiAccess='false' level='highestAvailable'/>",
                              "highestAvailable"},
                    LevelCase{"no_element", "<trustInfo level=\"requireAdministrator\"/>", ""},
                    LevelCase{"level_before_the_element", "<x level=\"a\"/><requestedExecutionLevel/>", ""},
                    LevelCase{"unquoted", "<requestedExecutionLevel level=asInvoker/>", ""},
                    LevelCase{"quote_never_closed", "<requestedExecutionLevel level=\"asInvoker", ""},
                    LevelCase{"ends_at_the_equals_sign", "<requestedExecutionLevel level=", ""},
                    LevelCase{"empty", "", ""}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace tekvo::query
