#pragma once
// Comparing secrets (the invoke key, a document stamp's code) without telling a guesser by the
// time taken how much of a guess was right. Header-only: the web-process extension uses it too.
#include <cstddef>
#include <string_view>

namespace ordavin {

// Byte-for-byte comparison whose time depends only on the lengths: every byte of the longer
// text is visited whatever the contents.
inline bool constant_time_equals(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = a.size() > b.size() ? a.size() : b.size();
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
    const unsigned y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
    diff |= x ^ y;
  }
  return diff == 0;
}

}  // namespace ordavin
