// These are the program files of the tests of --check's reading of a
// program's bytes: a small PE image of either bitness made here, with a
// manifest among its resources; where the fields that a damage changes lie in
// a program's file, in that image or in a real program built for the tests;
// and the ways to damage one, each with what the reading says of it. The
// native tests and the fuzzer's seeds take the image made here, the Windows
// tests a real program.
#ifndef TEKVO_TESTS_CASES_PROGRAM_FILE_CASES_H
#define TEKVO_TESTS_CASES_PROGRAM_FILE_CASES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tekvo::test {

inline std::uint32_t get32(const std::string& file, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = value << 8 | static_cast<unsigned char>(file[at + i]);
  return value;
}
inline std::uint16_t get16(const std::string& file, std::size_t at) {
  return static_cast<std::uint16_t>(get32(file.substr(at, 2) + std::string(2, '\0'), 0));
}
inline void put(std::string& file, std::size_t at, std::uint64_t value, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) file[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}
inline void put16(std::string& file, std::size_t at, std::uint32_t value) { put(file, at, value, 2); }
inline void put32(std::string& file, std::size_t at, std::uint32_t value) { put(file, at, value, 4); }

inline std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// The manifest of the image made here asks for no particular rights.
inline const std::string kSmallProgramManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\"><trustInfo "
    "xmlns=\"urn:schemas-microsoft-com:asm.v3\"><security><requestedPrivileges><requestedExecutionLevel "
    "level=\"asInvoker\" uiAccess=\"false\"/></requestedPrivileges></security></trustInfo></assembly>\r\n";

// Returns a console program that only returns, for i386 (PE32) or x86-64
// (PE32+), with two sections: .text, and .rsrc holding `manifest` as resource
// 1 of type RT_MANIFEST, language 0x409. Its headers end at byte 512, .text's
// data fills bytes 512 to 1024, .rsrc's data starts at byte 1024.
inline std::string small_program(bool pe32_plus, const std::string& manifest = kSmallProgramManifest) {
  const auto aligned = [](std::size_t size) { return (size + 0x1FF) / 0x200 * 0x200; };
  constexpr std::size_t kManifestInTree = 0x58;
  const std::size_t tree_size = kManifestInTree + manifest.size();
  std::string file(0x400 + aligned(tree_size), '\0');
  file[0] = 'M';
  file[1] = 'Z';
  put32(file, 0x3C, 0x40);
  file.replace(0x40, 4, std::string("PE\0\0", 4));
  const std::size_t optional_size = pe32_plus ? 240 : 224;
  put16(file, 0x44, pe32_plus ? 0x8664 : 0x14C);
  put16(file, 0x46, 2);                            // sections
  put16(file, 0x54, static_cast<std::uint32_t>(optional_size));
  put16(file, 0x56, pe32_plus ? 0x0022 : 0x0102);  // an executable image, large-address-aware or 32-bit
  const std::size_t optional = 0x58;
  put16(file, optional, pe32_plus ? 0x20B : 0x10B);
  put32(file, optional + 16, 0x1000);  // the entry point
  put32(file, optional + 20, 0x1000);  // the code's base
  if (pe32_plus) {
    put(file, optional + 24, 0x140000000, 8);
  } else {
    put32(file, optional + 28, 0x400000);
  }
  put32(file, optional + 32, 0x1000);  // the section alignment
  put32(file, optional + 36, 0x200);   // the file alignment
  put16(file, optional + 40, 6);       // the operating system's version
  put16(file, optional + 48, 6);       // the subsystem's version
  put32(file, optional + 56, 0x3000);  // the image's size
  put32(file, optional + 60, 0x200);   // the headers' size
  put16(file, optional + 68, 3);       // the console subsystem
  const std::size_t directories = pe32_plus ? 112 : 96;
  put32(file, optional + directories - 4, 16);
  put32(file, optional + directories + 16, 0x2000);  // the resource directory
  put32(file, optional + directories + 20, static_cast<std::uint32_t>(tree_size));

  const std::size_t sections = optional + optional_size;
  const auto section = [&](std::size_t index, const char* name, std::uint32_t rva, std::size_t size,
                           std::uint32_t offset, std::uint32_t characteristics) {
    const std::size_t header = sections + 40 * index;
    file.replace(header, std::string(name).size(), name);
    put32(file, header + 8, static_cast<std::uint32_t>(size));
    put32(file, header + 12, rva);
    put32(file, header + 16, static_cast<std::uint32_t>(aligned(size)));
    put32(file, header + 20, offset);
    put32(file, header + 36, characteristics);
  };
  section(0, ".text", 0x1000, 1, 0x200, 0x60000020);
  section(1, ".rsrc", 0x2000, tree_size, 0x400, 0x40000040);
  file[0x200] = '\xC3';  // ret

  // The tree: the root's entry of type 24, its entry of number 1, its entry
  // of language 0x409, the data entry, the manifest.
  const std::size_t tree = 0x400;
  const auto directory = [&](std::size_t at, std::uint32_t id, std::uint32_t target) {
    put16(file, tree + at + 14, 1);
    put32(file, tree + at + 16, id);
    put32(file, tree + at + 20, target);
  };
  directory(0x00, 24, 0x80000018);
  directory(0x18, 1, 0x80000030);
  directory(0x30, 0x409, 0x48);
  put32(file, tree + 0x48, 0x2000 + kManifestInTree);
  put32(file, tree + 0x4C, static_cast<std::uint32_t>(manifest.size()));
  file.replace(tree + kManifestInTree, manifest.size(), manifest);
  return file;
}

// A ProgramLayout tells where the fields that the damages change lie in a
// program's file, by their offsets.
struct ProgramLayout {
  std::size_t file_header = 0;
  std::size_t optional_header = 0;
  std::size_t resource_directory = 0;   // the optional header's data directory of the resources
  std::size_t section_table = 0;
  std::size_t resource_section = 0;     // the header of the section that holds the resources
  std::size_t resource_data_end = 0;    // where that section's data ends
  std::size_t manifest_type_entry = 0;  // the root directory's entry of type RT_MANIFEST
  std::size_t manifest_number_entry = 0;  // that type's entry of number 1
  std::size_t manifest_data_entry = 0;
  std::size_t manifest = 0;             // the manifest's first byte
};

// Returns the layout of a program whose manifest is resource 1 of type
// RT_MANIFEST and lies, with the whole resource tree, in one section, as a
// linker writes it; nothing when it is otherwise. It reads a whole and sound
// file, as the tests give it.
inline std::optional<ProgramLayout> locate_program(const std::string& file) {
  ProgramLayout layout;
  layout.file_header = get32(file, 0x3C) + 4;
  layout.optional_header = layout.file_header + 20;
  layout.resource_directory = layout.optional_header + (get16(file, layout.optional_header) == 0x10B ? 96 : 112) + 16;
  layout.section_table = layout.optional_header + get16(file, layout.file_header + 16);
  const std::uint32_t resources = get32(file, layout.resource_directory);
  std::uint32_t virtual_address = 0;
  std::size_t tree = 0;
  for (std::size_t i = 0; i < get16(file, layout.file_header + 2); ++i) {
    const std::size_t header = layout.section_table + 40 * i;
    virtual_address = get32(file, header + 12);
    if (resources >= virtual_address && resources - virtual_address < get32(file, header + 16)) {
      layout.resource_section = header;
      layout.resource_data_end = get32(file, header + 20) + get32(file, header + 16);
      tree = get32(file, header + 20) + (resources - virtual_address);
      break;
    }
  }
  if (layout.resource_section == 0) return std::nullopt;
  // Returns the entry of `id` in the directory at `at` in the tree, or its
  // first entry when `id` is 0.
  const auto entry = [&](std::size_t at, std::uint32_t id) -> std::optional<std::size_t> {
    const std::size_t count = get16(file, tree + at + 12) + get16(file, tree + at + 14);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t place = tree + at + 16 + 8 * i;
      if (id == 0 || get32(file, place) == id) return place;
    }
    return std::nullopt;
  };
  const auto target = [&](std::size_t place) { return get32(file, place + 4) & 0x7FFFFFFF; };
  const std::optional<std::size_t> type = entry(0, 24);
  if (!type) return std::nullopt;
  layout.manifest_type_entry = *type;
  const std::optional<std::size_t> number = entry(target(*type), 1);
  if (!number) return std::nullopt;
  layout.manifest_number_entry = *number;
  const std::optional<std::size_t> language = entry(target(*number), 0);
  if (!language) return std::nullopt;
  layout.manifest_data_entry = tree + target(*language);
  layout.manifest = tree + (get32(file, layout.manifest_data_entry) - resources);
  return layout;
}

// A ProgramDamage is one way a program's file is cut short or damaged.
// `damage` changes the file and returns what the reading says of it, the end
// of the sentence "... is cut short or damaged: ".
struct ProgramDamage {
  const char* name;
  std::function<std::string(std::string& file, const ProgramLayout& layout)> damage;
};

// Returns the damage text of a part that ends past the file's end.
inline std::string past_the_end(const std::string& part_ends, std::uint64_t end, std::size_t size) {
  return part_ends + " at byte " + std::to_string(end) + ", past the file's end at byte " + std::to_string(size);
}

// Returns the name of the section whose header is at `header`.
inline std::string section_name(const std::string& file, std::size_t header) {
  return file.substr(header, file.find('\0', header) - header).substr(0, 8);
}

inline std::vector<ProgramDamage> program_damages() {
  using L = const ProgramLayout&;
  // Cuts the file at `size`, past its PE header, and returns the text of its
  // first part that runs past the new end: its section table, its headers, or
  // the data of a section.
  const auto cut_after_the_pe_header = [](std::string& file, L l, std::size_t size) {
    const std::size_t table_end = l.section_table + 40 * get16(file, l.file_header + 2);
    const std::uint32_t headers_end = get32(file, l.optional_header + 60);
    file.resize(size);
    if (table_end > size) return past_the_end("its section table ends", table_end, size);
    if (headers_end > size) return past_the_end("its headers end", headers_end, size);
    for (std::size_t header = l.section_table;; header += 40) {
      const std::uint64_t end = std::uint64_t{get32(file, header + 20)} + get32(file, header + 16);
      if (get32(file, header + 16) != 0 && end > size) {
        return past_the_end("the data of its section " + section_name(file, header) + " ends", end, size);
      }
    }
  };
  const auto manifest_text = [](const std::string& file, L l) {
    return "its manifest resource (" + std::to_string(get32(file, l.manifest_data_entry + 4)) + " bytes at RVA " +
           hex(get32(file, l.manifest_data_entry)) + ")";
  };
  const auto resource_section_end = [](const std::string& file, L l) {
    return hex(std::uint64_t{get32(file, l.resource_section + 12)} + get32(file, l.resource_section + 16));
  };
  return {
      {"cut_inside_its_dos_header",
       [](std::string& f, L) {
         f.resize(40);
         return past_the_end("its DOS header ends", 64, 40);
       }},
      {"cut_before_its_pe_header",
       [](std::string& f, L l) {
         f.resize(l.file_header - 2);
         return "its PE header would start at byte " + std::to_string(l.file_header - 4) +
                ", past the file's end at byte " + std::to_string(f.size());
       }},
      {"cut_inside_its_file_header",
       [](std::string& f, L l) {
         f.resize(l.file_header + 10);
         return past_the_end("its file header ends", l.file_header + 20, f.size());
       }},
      {"cut_inside_its_optional_header",
       [](std::string& f, L l) {
         f.resize(l.optional_header + 50);
         return past_the_end("its optional header ends", l.section_table, f.size());
       }},
      {"cut_inside_its_section_table",
       [](std::string& f, L l) {
         f.resize(l.section_table + 60);
         return past_the_end("its section table ends", l.section_table + 40 * get16(f, l.file_header + 2), f.size());
       }},
      {"cut_to_1024_bytes", [=](std::string& f, L l) { return cut_after_the_pe_header(f, l, 1024); }},
      {"cut_inside_its_manifest", [=](std::string& f, L l) { return cut_after_the_pe_header(f, l, l.manifest + 1); }},
      {"cut_one_byte_short_of_its_resources",
       [=](std::string& f, L l) { return cut_after_the_pe_header(f, l, l.resource_data_end - 1); }},
      {"huge_e_lfanew",
       [](std::string& f, L) {
         put32(f, 0x3C, 0xFFFFFFF0);
         return "its PE header would start at byte 4294967280, past the file's end at byte " + std::to_string(f.size());
       }},
      {"e_lfanew_three_bytes_short_of_the_end",
       [](std::string& f, L) {
         put32(f, 0x3C, static_cast<std::uint32_t>(f.size() - 3));
         return "its PE header would start at byte " + std::to_string(f.size() - 3) + ", past the file's end at byte " +
                std::to_string(f.size());
       }},
      // The largest optional header there is runs past the end of a file
      // cut to 32 KiB.
      {"huge_optional_header",
       [](std::string& f, L l) {
         if (f.size() > 0x8000) f.resize(0x8000);
         put16(f, l.file_header + 16, 0xFFFF);
         return past_the_end("its optional header ends", l.optional_header + 0xFFFF, f.size());
       }},
      {"optional_header_of_no_known_kind",
       [](std::string& f, L l) {
         put16(f, l.optional_header, 0x107);
         return std::string("its optional header's magic is 0x107, neither PE32's 0x10B nor PE32+'s 0x20B");
       }},
      {"optional_header_shorter_than_its_fixed_part",
       [](std::string& f, L l) {
         put16(f, l.file_header + 16, 64);
         const bool pe32 = get16(f, l.optional_header) == 0x10B;
         return "its optional header is 64 bytes, shorter than the " + std::string(pe32 ? "96" : "112") +
                " of its fixed part";
       }},
      {"huge_section_count",
       [](std::string& f, L l) {
         put16(f, l.file_header + 2, 0xFFFF);
         return past_the_end("its section table ends", l.section_table + 40 * 0xFFFF, f.size());
       }},
      {"huge_size_of_headers",
       [](std::string& f, L l) {
         put32(f, l.optional_header + 60, 0x7FFFFFFF);
         return past_the_end("its headers end", 0x7FFFFFFF, f.size());
       }},
      {"section_data_far_past_the_end",
       [](std::string& f, L l) {
         put32(f, l.resource_section + 20, 0xFFFFFF00);
         return past_the_end("the data of its section " + section_name(f, l.resource_section) + " ends",
                             std::uint64_t{0xFFFFFF00} + get32(f, l.resource_section + 16), f.size());
       }},
      {"section_data_one_byte_past_the_end",
       [](std::string& f, L l) {
         const std::uint32_t offset = get32(f, l.resource_section + 20);
         put32(f, l.resource_section + 16, static_cast<std::uint32_t>(f.size() - offset + 1));
         return past_the_end("the data of its section " + section_name(f, l.resource_section) + " ends", f.size() + 1,
                             f.size());
       }},
      {"resource_directory_outside_its_sections",
       [](std::string& f, L l) {
         put32(f, l.resource_directory, 0x7FFFFF00);
         return std::string("its resource directory at RVA 0x7FFFFF00 lies outside the data of its sections");
       }},
      {"manifest_directory_past_its_section",
       [](std::string& f, L l) {
         put32(f, l.manifest_type_entry + 4, 0xFFFFFFF0);
         return "its resource directory runs past the data of its section " + section_name(f, l.resource_section);
       }},
      {"manifest_entry_that_is_no_directory",
       [](std::string& f, L l) {
         put32(f, l.manifest_type_entry + 4, get32(f, l.manifest_type_entry + 4) & 0x7FFFFFFF);
         return std::string("its resource directory holds a data entry where the manifest's path needs the other");
       }},
      {"huge_manifest_size",
       [=](std::string& f, L l) {
         put32(f, l.manifest_data_entry + 4, 0xFFFFFFF0);
         return manifest_text(f, l) + " runs past the data of its section " + section_name(f, l.resource_section) +
                ", which ends at RVA " + resource_section_end(f, l);
       }},
      {"manifest_one_byte_past_its_section",
       [=](std::string& f, L l) {
         put32(f, l.manifest_data_entry + 4, static_cast<std::uint32_t>(l.resource_data_end - l.manifest + 1));
         return manifest_text(f, l) + " runs past the data of its section " + section_name(f, l.resource_section) +
                ", which ends at RVA " + resource_section_end(f, l);
       }},
      {"manifest_far_past_the_image",
       [=](std::string& f, L l) {
         put32(f, l.manifest_data_entry, 0xFFFFFF00);
         return manifest_text(f, l) + " lies outside the data of its sections";
       }},
  };
}

}  // namespace tekvo::test

#endif
