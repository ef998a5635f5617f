#include "program_file.h"

#include <cstdio>
#include <vector>

namespace tekvo::query {
namespace {

// The DOS header starts with "MZ" and holds at 0x3C the offset of "PE\0\0",
// which the file header follows, then the optional header, then the section
// table.
constexpr std::uint16_t kDosSignature = 0x5A4D;
constexpr std::uint64_t kDosHeaderSize = 64;
constexpr std::uint64_t kNewHeaderOffset = 0x3C;
constexpr std::uint32_t kPeSignature = 0x00004550;
constexpr std::uint64_t kSignatureSize = 4;
constexpr std::uint64_t kFileHeaderSize = 20;
constexpr std::uint16_t kDllCharacteristic = 0x2000;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint64_t kSizeOfHeadersOffset = 60;
constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::uint64_t kDataDirectorySize = 8;
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint64_t kResourceDirectoryHeaderSize = 16;
constexpr std::uint64_t kResourceEntrySize = 8;
constexpr std::uint64_t kResourceDataEntrySize = 16;
constexpr std::uint32_t kManifestType = 24;  // RT_MANIFEST
constexpr std::uint32_t kProgramManifestId = 1;
// A resource directory entry's top bit marks a name in its first field, and a
// subdirectory in its second.
constexpr std::uint32_t kResourceEntryTopBit = 0x80000000;

// Bytes reads a file's bytes little-endian. Its callers read only where
// holds() has told them the bytes are.
class Bytes {
 public:
  Bytes(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

  std::uint64_t size() const { return size_; }
  bool holds(std::uint64_t offset, std::uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
  std::uint16_t u16(std::uint64_t offset) const {
    return static_cast<std::uint16_t>(data_[offset] | data_[offset + 1] << 8);
  }
  std::uint32_t u32(std::uint64_t offset) const {
    return u16(offset) | static_cast<std::uint32_t>(u16(offset + 2)) << 16;
  }
  const unsigned char* at(std::uint64_t offset) const { return data_ + offset; }

 private:
  const unsigned char* data_;
  std::uint64_t size_;
};

struct Section {
  std::string name;
  std::uint32_t virtual_address = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t raw_offset = 0;

  // Tells whether the section's data from the file holds the RVA.
  bool holds(std::uint64_t rva) const { return rva >= virtual_address && rva - virtual_address < raw_size; }
};

std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// Returns the damage of a part that ends past the file's end: "its section
// table ends at byte 620, past the file's end at byte 600".
std::string past_the_end(const std::string& part_ends, std::uint64_t end, const Bytes& bytes) {
  return part_ends + " at byte " + std::to_string(end) + ", past the file's end at byte " + std::to_string(bytes.size());
}

ProgramFile damaged(const PeHeaders& headers, std::string damage) {
  ProgramFile file;
  file.kind = ProgramFile::Kind::damaged;
  file.headers = headers;
  file.damage = std::move(damage);
  return file;
}

// Returns a section's name from its header, a '?' for each byte that is not
// printable ASCII.
std::string section_name(const Bytes& bytes, std::uint64_t header) {
  std::string name;
  for (std::uint64_t i = 0; i < 8 && *bytes.at(header + i) != 0; ++i) {
    const unsigned char c = *bytes.at(header + i);
    name += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  return name;
}

const Section* section_holding(const std::vector<Section>& sections, std::uint64_t rva) {
  for (const Section& section : sections) {
    if (section.holds(rva)) return &section;
  }
  return nullptr;
}

// ResourceTree is the resource section's data from the root directory to the
// section's end; the tree's offsets count from its start.
struct ResourceTree {
  const Bytes& bytes;
  std::uint64_t start;
  std::uint64_t size;
  const Section& section;

  bool holds(std::uint64_t offset, std::uint64_t length) const { return offset <= size && length <= size - offset; }
  std::uint32_t u32(std::uint64_t offset) const { return bytes.u32(start + offset); }
};

// A ResourceEntry is what a directory's entry points to, a subdirectory or a
// data entry, by its offset in the tree.
struct ResourceEntry {
  bool found = false;
  bool is_directory = false;
  std::uint32_t offset = 0;
};

// Finds in the directory at `directory` the entry of `id`, or its first entry
// when `id` is nullopt. Returns false, with the damage, when the directory
// runs past the tree.
bool find_entry(const ResourceTree& tree, std::uint64_t directory, std::optional<std::uint32_t> id,
                ResourceEntry& entry, std::string& damage) {
  const auto runs_past = [&] {
    damage = "its resource directory runs past the data of its section " + tree.section.name;
    return false;
  };
  if (!tree.holds(directory, kResourceDirectoryHeaderSize)) return runs_past();
  const std::uint32_t counts = tree.u32(directory + 12);
  const std::uint64_t entries = (counts & 0xFFFF) + (counts >> 16);
  const std::uint64_t first = directory + kResourceDirectoryHeaderSize;
  if (!tree.holds(first, entries * kResourceEntrySize)) return runs_past();
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::uint32_t name = tree.u32(first + i * kResourceEntrySize);
    const std::uint32_t target = tree.u32(first + i * kResourceEntrySize + 4);
    if (!id || ((name & kResourceEntryTopBit) == 0 && name == *id)) {
      entry = {true, (target & kResourceEntryTopBit) != 0, target & ~kResourceEntryTopBit};
      return true;
    }
  }
  entry = {};
  return true;
}

// Reads the manifest from the resource directory at `rva`, into `file`, or
// tells its damage there.
void read_manifest(const Bytes& bytes, const std::vector<Section>& sections, std::uint32_t rva, ProgramFile& file) {
  const Section* section = section_holding(sections, rva);
  if (section == nullptr) {
    file = damaged(file.headers, "its resource directory at RVA " + hex(rva) + " lies outside the data of its sections");
    return;
  }
  const std::uint64_t within = rva - section->virtual_address;
  const ResourceTree tree{bytes, section->raw_offset + within, section->raw_size - within, *section};
  // The path to the manifest goes by its type, then its number, to the first
  // of its languages, which is a data entry.
  const std::optional<std::uint32_t> path[] = {kManifestType, kProgramManifestId, std::nullopt};
  ResourceEntry entry{true, true, 0};
  std::string damage;
  for (std::size_t level = 0; level < 3; ++level) {
    if (!find_entry(tree, entry.offset, path[level], entry, damage)) {
      file = damaged(file.headers, damage);
      return;
    }
    if (!entry.found) return;
    if (entry.is_directory != (level < 2)) {
      file = damaged(file.headers, "its resource directory holds a " +
                                       std::string(entry.is_directory ? "directory" : "data entry") +
                                       " where the manifest's path needs the other");
      return;
    }
  }
  if (!tree.holds(entry.offset, kResourceDataEntrySize)) {
    file = damaged(file.headers, "the manifest's data entry runs past the data of its section " + section->name);
    return;
  }
  const std::uint32_t data = tree.u32(entry.offset);
  const std::uint32_t size = tree.u32(entry.offset + 4);
  const std::string manifest = "its manifest resource (" + std::to_string(size) + " bytes at RVA " + hex(data) + ")";
  const Section* holder = section_holding(sections, data);
  if (holder == nullptr) {
    file = damaged(file.headers, manifest + " lies outside the data of its sections");
    return;
  }
  const std::uint64_t offset = data - holder->virtual_address;
  if (size > holder->raw_size - offset) {
    file = damaged(file.headers, manifest + " runs past the data of its section " + holder->name + ", which ends at RVA " +
                                     hex(std::uint64_t{holder->virtual_address} + holder->raw_size));
    return;
  }
  file.manifest = std::string_view(reinterpret_cast<const char*>(bytes.at(holder->raw_offset + offset)), size);
}

}  // namespace

std::optional<PeHeaders> read_pe_headers(const unsigned char* bytes, std::size_t size) {
  const Bytes file(bytes, size);
  if (!file.holds(0, kDosHeaderSize) || file.u16(0) != kDosSignature) return std::nullopt;
  const std::uint32_t pe = file.u32(kNewHeaderOffset);
  if (!file.holds(pe, kSignatureSize + kFileHeaderSize) || file.u32(pe) != kPeSignature) return std::nullopt;
  PeHeaders headers;
  headers.machine = file.u16(pe + 4);
  headers.is_dll = (file.u16(pe + 4 + 18) & kDllCharacteristic) != 0;
  return headers;
}

ProgramFile read_program_file(const unsigned char* data, std::size_t size) {
  const Bytes bytes(data, size);
  ProgramFile file;
  if (!bytes.holds(0, 2) || bytes.u16(0) != kDosSignature) return file;
  if (!bytes.holds(0, kDosHeaderSize)) return damaged({}, past_the_end("its DOS header ends", kDosHeaderSize, bytes));
  const std::uint64_t pe = bytes.u32(kNewHeaderOffset);
  if (!bytes.holds(pe, kSignatureSize)) {
    return damaged({}, "its PE header would start at byte " + std::to_string(pe) + ", past the file's end at byte " +
                           std::to_string(bytes.size()));
  }
  if (bytes.u32(pe) != kPeSignature) return file;
  const std::uint64_t file_header = pe + kSignatureSize;
  if (!bytes.holds(file_header, kFileHeaderSize)) {
    return damaged({}, past_the_end("its file header ends", file_header + kFileHeaderSize, bytes));
  }
  file.headers.machine = bytes.u16(file_header);
  file.headers.is_dll = (bytes.u16(file_header + 18) & kDllCharacteristic) != 0;
  const std::uint16_t section_count = bytes.u16(file_header + 2);
  const std::uint16_t optional_size = bytes.u16(file_header + 16);

  const std::uint64_t optional = file_header + kFileHeaderSize;
  if (!bytes.holds(optional, optional_size)) {
    return damaged(file.headers, past_the_end("its optional header ends", optional + optional_size, bytes));
  }
  const std::uint16_t magic = optional_size >= 2 ? bytes.u16(optional) : 0;
  if (magic != kPe32Magic && magic != kPe32PlusMagic) {
    return damaged(file.headers, "its optional header's magic is " + hex(magic) + ", neither PE32's " +
                                     hex(kPe32Magic) + " nor PE32+'s " + hex(kPe32PlusMagic));
  }
  // The fixed part ends with the count of data directories, which follow it.
  const std::uint64_t directories = magic == kPe32Magic ? 96 : 112;
  if (optional_size < directories) {
    return damaged(file.headers, "its optional header is " + std::to_string(optional_size) + " bytes, shorter than the " +
                                     std::to_string(directories) + " of its fixed part");
  }
  const std::uint64_t directory_count = bytes.u32(optional + directories - 4);
  const std::uint64_t resource_directory = directories + kResourceDirectoryIndex * kDataDirectorySize;
  const bool has_resource_directory = directory_count > kResourceDirectoryIndex &&
                                      resource_directory + kDataDirectorySize <= optional_size;

  const std::uint64_t section_table = optional + optional_size;
  const std::uint64_t section_table_end = section_table + section_count * kSectionHeaderSize;
  if (!bytes.holds(section_table, section_count * kSectionHeaderSize)) {
    return damaged(file.headers, past_the_end("its section table ends", section_table_end, bytes));
  }
  const std::uint64_t headers_end = bytes.u32(optional + kSizeOfHeadersOffset);
  if (headers_end > bytes.size()) return damaged(file.headers, past_the_end("its headers end", headers_end, bytes));

  std::vector<Section> sections(section_count);
  for (std::size_t i = 0; i < section_count; ++i) {
    const std::uint64_t header = section_table + i * kSectionHeaderSize;
    Section& section = sections[i];
    section.name = section_name(bytes, header);
    section.virtual_address = bytes.u32(header + 12);
    section.raw_size = bytes.u32(header + 16);
    section.raw_offset = bytes.u32(header + 20);
    // Windows reads a section's data from the file, where it must lie whole;
    // a section without any is all zeros.
    const std::uint64_t raw_end = std::uint64_t{section.raw_offset} + section.raw_size;
    if (section.raw_size != 0 && raw_end > bytes.size()) {
      return damaged(file.headers, past_the_end("the data of its section " + section.name + " ends", raw_end, bytes));
    }
  }

  file.kind = ProgramFile::Kind::program;
  const std::uint32_t resources = has_resource_directory ? bytes.u32(optional + resource_directory) : 0;
  if (resources != 0) read_manifest(bytes, sections, resources, file);
  return file;
}

std::string requested_execution_level(std::string_view manifest) {
  // The element reads <requestedExecutionLevel level="requireAdministrator"
  // .../>, its value quoted with either kind of quote.
  const std::size_t element = manifest.find("requestedExecutionLevel");
  if (element == std::string_view::npos) return {};
  const std::size_t attribute = manifest.find("level=", element + 1);
  if (attribute == std::string_view::npos || attribute + 7 > manifest.size()) return {};
  const char quote = manifest[attribute + 6];
  const std::size_t end = manifest.find(quote, attribute + 7);
  if ((quote != '"' && quote != '\'') || end == std::string_view::npos) return {};
  return std::string(manifest.substr(attribute + 7, end - attribute - 7));
}

}  // namespace tekvo::query
