#pragma once
// Runs of JSON string text that need nothing done to them, found eight bytes at a time: the
// reader and the writer copy such a run in one step, and look at the other bytes one by one.
#include <cstdint>
#include <cstring>

namespace ordavin::bridge {

// Whether a byte is one a JSON string carries as it is: ASCII, not a control character, not the
// quote and not the backslash.
inline bool is_plain_json_byte(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

// The end of the run of plain bytes that starts at `at` (at most `end`).
inline const char* plain_json_run_end(const char* at, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  const auto has_zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
  while (end - at >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, 8);
    const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighBits;
    if (((word & kHighBits) | below_space | has_zero_byte(word ^ (kOnes * '"')) |
         has_zero_byte(word ^ (kOnes * '\\'))) != 0) {
      break;
    }
    at += 8;
  }
  while (at != end && is_plain_json_byte(static_cast<unsigned char>(*at))) ++at;
  return at;
}

}  // namespace ordavin::bridge
