/*
 * Converts between groups of 4 bytes and groups of 5 base-85 digits, most significant first. Both
 * directions refuse a partial group instead of padding it, and empty input gives an empty result.
 */
#include "support/z85.hpp"

#include <array>

namespace ordavin {

std::optional<std::string> z85_encode(std::span<const std::uint8_t> data) {
  if (data.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(data.size() / 4 * 5);
  for (std::size_t i = 0; i < data.size(); i += 4) {
    std::uint32_t value = (std::uint32_t{data[i]} << 24) | (std::uint32_t{data[i + 1]} << 16) |
                          (std::uint32_t{data[i + 2]} << 8) | std::uint32_t{data[i + 3]};
    std::array<char, 5> group{};
    for (int k = 4; k >= 0; --k) {
      // The remainder is the lowest digit, so the group is filled from its end: bytes 00 00 00 55
      // are 85 and become "00010".
      group[static_cast<std::size_t>(k)] = kZ85Alphabet[value % 85];
      value /= 85;
    }
    out.append(group.data(), group.size());
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text) {
  if (text.size() % 5 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 5 * 4);
  for (std::size_t i = 0; i < text.size(); i += 5) {
    // Five digits reach 4437053124, more than 32 bits hold, so the sum needs the wider type for
    // the range check below to work.
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < 5; ++k) {
      std::size_t digit = kZ85Alphabet.find(text[i + k]);
      if (digit == std::string_view::npos) return std::nullopt;
      value = value * 85 + digit;
    }
    if (value > 0xFFFFFFFFu) return std::nullopt;
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  return out;
}

}  // namespace ordavin
