#include "shown_bytes.h"

namespace tekvo::query {

std::string shown_bytes(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    switch (byte) {
      case '\r': shown += "\\r"; continue;
      case '\n': shown += "\\n"; continue;
      case '\t': shown += "\\t"; continue;
      case '\0': shown += "\\0"; continue;
      case '\\': shown += "\\\\"; continue;
      default: break;
    }
    // A blank at an end would be lost to the eye, and to the answers file.
    const bool inner_blank = byte == ' ' && i != 0 && i + 1 != bytes.size();
    if ((byte > ' ' && byte < 0x7F) || inner_blank) {
      shown += static_cast<char>(byte);
    } else {
      shown += "\\x";
      shown += digits[byte >> 4];
      shown += digits[byte & 0xF];
    }
  }
  return shown;
}

}  // namespace tekvo::query
