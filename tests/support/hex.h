// These functions write texts as hex digits, so that every code unit survives
// a line-based file or a failure message: each unit becomes 2 * sizeof(unit)
// lower-case digits, the most significant first (bytes two, UTF-16 units
// four).
#ifndef TEKVO_TESTS_SUPPORT_HEX_H
#define TEKVO_TESTS_SUPPORT_HEX_H

#include <string>
#include <string_view>
#include <type_traits>

namespace tekvo::test {

template <typename Unit>
std::string hex_of_units(std::basic_string_view<Unit> units) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (const Unit unit : units) {
    const auto value = static_cast<std::make_unsigned_t<Unit>>(unit);
    for (int shift = 8 * static_cast<int>(sizeof(Unit)) - 4; shift >= 0; shift -= 4)
      hex += digits[(value >> shift) & 0xF];
  }
  return hex;
}

inline std::string hex_of(std::string_view bytes) { return hex_of_units(bytes); }

// Returns the units that hex_of_units gave `hex` for; digits short of a whole
// unit at the end are ignored.
template <typename Unit>
std::basic_string<Unit> units_of_hex(std::string_view hex) {
  constexpr std::size_t kDigits = 2 * sizeof(Unit);
  std::basic_string<Unit> units;
  for (std::size_t i = 0; i + kDigits <= hex.size(); i += kDigits)
    units += static_cast<Unit>(std::stoul(std::string(hex.substr(i, kDigits)), nullptr, 16));
  return units;
}

}  // namespace tekvo::test

#endif
