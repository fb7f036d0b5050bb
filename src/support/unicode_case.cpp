#include "support/unicode_case.hpp"

#include <algorithm>
#include <cstdint>

#include "support/text.hpp"

namespace ordavin {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void encode(char32_t cp, std::string& out) {
  const auto put = [&](std::uint32_t v) { out.push_back(static_cast<char>(v)); };
  const auto c = static_cast<std::uint32_t>(cp);
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string utf8_to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Ill-formed input comes out as U+FFFD, one per maximal subpart.
    const Utf8Step step = decode_utf8(text.substr(pos));
    const char32_t cp = step.code_point.value_or(kReplacement);
    pos += step.length;
    if (cp >= 'A' && cp <= 'Z') {
      out.push_back(static_cast<char>(cp - 'A' + 'a'));
      continue;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    const auto row = std::lower_bound(kLowerCaseMappings.begin(), kLowerCaseMappings.end(), cp,
                                      [](const LowerCaseMapping& r, char32_t v) { return r.from < v; });
    if (row != kLowerCaseMappings.end() && row->from == cp) {
      encode(row->to, out);
      if (row->then != 0) encode(row->then, out);
    } else {
      encode(cp, out);
    }
  }
  return out;
}

}  // namespace ordavin
