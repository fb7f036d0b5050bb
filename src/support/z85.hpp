#pragma once
// Z85 encoding (ZeroMQ RFC 32): every 4 bytes, read big-endian, become 5 printable characters.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ordavin {

// nullopt unless the size is a multiple of 4.
std::optional<std::string> z85_encode(std::span<const std::uint8_t> data);
// nullopt unless the size is a multiple of 5 and every character is of the alphabet.
std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text);

inline constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

}  // namespace ordavin
