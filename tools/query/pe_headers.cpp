#include "pe_headers.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>
#include <cwchar>

namespace tekvo::query {
namespace {

template <typename T>
T read_at(const unsigned char* bytes, std::size_t offset) {
  T value{};
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

}  // namespace

std::optional<PeHeaders> read_pe_headers(const unsigned char* bytes, std::size_t size) {
  // The DOS header starts with "MZ" and holds at 0x3C the offset of "PE\0\0",
  // which the file header (machine at +4, characteristics at +22) follows.
  constexpr std::size_t kNewHeaderOffset = 0x3C;
  constexpr std::size_t kFileHeaderEnd = 4 + IMAGE_SIZEOF_FILE_HEADER;
  if (size < kNewHeaderOffset + 4 || read_at<std::uint16_t>(bytes, 0) != IMAGE_DOS_SIGNATURE) return std::nullopt;
  const auto pe = static_cast<std::size_t>(read_at<std::uint32_t>(bytes, kNewHeaderOffset));
  if (pe > size || size - pe < kFileHeaderEnd || read_at<std::uint32_t>(bytes, pe) != IMAGE_NT_SIGNATURE) {
    return std::nullopt;
  }
  PeHeaders headers;
  headers.machine = read_at<std::uint16_t>(bytes, pe + 4);
  headers.is_dll = (read_at<std::uint16_t>(bytes, pe + 4 + 18) & IMAGE_FILE_DLL) != 0;
  return headers;
}

std::optional<PeHeaders> loaded_module_headers(const void* module) {
  return read_pe_headers(static_cast<const unsigned char*>(module), kHeadersSize);
}

std::wstring bitness_name(std::uint16_t machine) {
  switch (machine) {
    case IMAGE_FILE_MACHINE_I386: return L"32-bit";
    case IMAGE_FILE_MACHINE_AMD64: return L"64-bit";
    case IMAGE_FILE_MACHINE_ARM64: return L"64-bit ARM";
    default: {
      wchar_t number[16];
      swprintf(number, sizeof number / sizeof *number, L"0x%04X", static_cast<unsigned>(machine));
      return std::wstring(L"machine ") + number;
    }
  }
}

bool runs_here(std::uint16_t machine) {
  SYSTEM_INFO system{};
  GetNativeSystemInfo(&system);
  switch (system.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_INTEL: return machine == IMAGE_FILE_MACHINE_I386;
    case PROCESSOR_ARCHITECTURE_AMD64: return machine == IMAGE_FILE_MACHINE_I386 || machine == IMAGE_FILE_MACHINE_AMD64;
    // ARM64 Windows runs x86 and x64 programs too.
    case PROCESSOR_ARCHITECTURE_ARM64:
      return machine == IMAGE_FILE_MACHINE_I386 || machine == IMAGE_FILE_MACHINE_AMD64 ||
             machine == IMAGE_FILE_MACHINE_ARM64;
    // This program gives no verdict on a Windows it does not know.
    default: return true;
  }
}

}  // namespace tekvo::query
