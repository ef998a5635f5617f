#include "shown_bytes.h"

namespace tekvo::query {

std::wstring shown_bytes(std::string_view bytes) {
  static const wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring shown;
  shown.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    switch (byte) {
      case '\r': shown += L"\\r"; continue;
      case '\n': shown += L"\\n"; continue;
      case '\t': shown += L"\\t"; continue;
      case '\0': shown += L"\\0"; continue;
      case '\\': shown += L"\\\\"; continue;
      default: break;
    }
    // A blank at an end would be lost to the eye, and to the answers file.
    const bool inner_blank = byte == ' ' && i != 0 && i + 1 != bytes.size();
    if ((byte > ' ' && byte < 0x7F) || inner_blank) {
      shown += static_cast<wchar_t>(byte);
    } else {
      shown += L"\\x";
      shown += digits[byte >> 4];
      shown += digits[byte & 0xF];
    }
  }
  return shown;
}

}  // namespace tekvo::query
