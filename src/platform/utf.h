// These UTF-8 and UTF-16 conversions serve the places that have no code-page
// call of the system to do it: the POSIX layer and the stand-in tool.
// Ill-formed input (a lone surrogate, a byte outside a valid UTF-8 sequence)
// becomes U+FFFD, as Windows' own conversions do.
//
// Each conversion hands its output unit by unit to `put`, so that a caller
// can write into room of its own; UTF-8 gives at most one UTF-16 unit per
// byte, and UTF-16 at most three bytes per unit. The std::string forms are for
// the programs that may use the standard library.
#ifndef TEKVO_UTF_H
#define TEKVO_UTF_H

#include <string>
#include <string_view>

namespace tekvo {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

template <typename Put>
void convert_utf16_to_utf8(std::u16string_view text, Put&& put) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    const bool high = c >= 0xD800 && c < 0xDC00;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = kReplacementCharacter;
    }
    if (c < 0x80) {
      put(static_cast<char>(c));
    } else if (c < 0x800) {
      put(static_cast<char>(0xC0 | (c >> 6)));
      put(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      put(static_cast<char>(0xE0 | (c >> 12)));
      put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      put(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      put(static_cast<char>(0xF0 | (c >> 18)));
      put(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      put(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

template <typename Put>
void convert_utf8_to_utf16(std::string_view text, Put&& put) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = byte(i);
    // Most text is ASCII, which needs none of what follows.
    if (lead < 0x80) {
      put(static_cast<char16_t>(lead));
      ++i;
      continue;
    }
    std::size_t length = lead >= 0xC2 && lead < 0xE0   ? 2
                         : lead >= 0xE0 && lead < 0xF0 ? 3
                         : lead >= 0xF0 && lead < 0xF5 ? 4
                                                       : 0;
    char32_t c = length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k >= text.size() || (byte(i + k) & 0xC0) != 0x80) {
        length = 0;
        break;
      }
      c = (c << 6) | (byte(i + k) & 0x3Fu);
    }
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (length == 0 || overlong || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
      put(static_cast<char16_t>(kReplacementCharacter));
      ++i;
      continue;
    }
    i += length;
    if (c >= 0x10000) {
      put(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      put(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      put(static_cast<char16_t>(c));
    }
  }
}

inline std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  convert_utf16_to_utf8(text, [&](char c) { out += c; });
  return out;
}

inline std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  convert_utf8_to_utf16(text, [&](char16_t c) { out += c; });
  return out;
}

}  // namespace tekvo

#endif
