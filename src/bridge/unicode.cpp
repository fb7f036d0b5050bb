#include "bridge/unicode.hpp"

#include <algorithm>
#include <cstdint>

namespace ordavin::bridge::unicode {

bool is_alphanumeric(char32_t code_point) {
  // First range whose end is not below the code point.
  auto it = std::lower_bound(kAlphanumericRanges.begin(), kAlphanumericRanges.end(), code_point,
                             [](const CodePointRange& range, char32_t cp) { return range.last < cp; });
  return it != kAlphanumericRanges.end() && it->first <= code_point;
}

std::optional<char32_t> next_code_point(std::string_view& text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<std::uint8_t>(text[0]);
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    text.remove_prefix(1);
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1Fu, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0Fu, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07u, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if ((byte & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte & 0x3Fu);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  text.remove_prefix(length);
  return cp;
}

}  // namespace ordavin::bridge::unicode
