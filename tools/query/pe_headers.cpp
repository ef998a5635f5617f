/*
 * Takes a machine number from a loaded module's headers, gives it a readable name, and checks it
 * against the processor that Windows reports.
 */
#include "pe_headers.h"

#include <windows.h>

#include <cwchar>

namespace tekvo::query {

std::optional<PeHeaders> loaded_module_headers(const void* module) {
  // The size passed on bounds how far into the loaded module the header checks may read.
  return read_pe_headers(static_cast<const unsigned char*>(module), kHeadersSize);
}

std::wstring bitness_name(std::uint16_t machine) {
  switch (machine) {
    case IMAGE_FILE_MACHINE_I386: return L"32-bit";
    case IMAGE_FILE_MACHINE_AMD64: return L"64-bit";
    case IMAGE_FILE_MACHINE_ARM64: return L"64-bit ARM";
    default: {
      wchar_t number[16];
      // Pads to four hex digits, so 0x1C0 gives "machine 0x01C0".
      swprintf(number, sizeof number / sizeof *number, L"0x%04X", static_cast<unsigned>(machine));
      return std::wstring(L"machine ") + number;
    }
  }
}

bool runs_here(std::uint16_t machine) {
  SYSTEM_INFO system{};
  // GetSystemInfo would report an x86 processor to a 32-bit program on 64-bit Windows, and the
  // switch would then turn down 64-bit programs.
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
