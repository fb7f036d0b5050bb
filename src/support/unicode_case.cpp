/*
 * Lower-cases UTF-8 by decoding one code point at a time, mapping it and appending the result.
 * ASCII is handled by arithmetic, and the rest goes through a binary search that relies on the
 * table being sorted by its from field.
 */
#include "support/unicode_case.hpp"

#include <algorithm>
#include <cstdint>

#include "support/text.hpp"

namespace ordavin {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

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
    // The search yields the first row not below cp, which may belong to a later code point or be
    // the end, hence the equality check before the row is used.
    const auto row = std::lower_bound(kLowerCaseMappings.begin(), kLowerCaseMappings.end(), cp,
                                      [](const LowerCaseMapping& r, char32_t v) { return r.from < v; });
    if (row != kLowerCaseMappings.end() && row->from == cp) {
      append_utf8(out, row->to);
      if (row->then != 0) append_utf8(out, row->then);
    } else {
      append_utf8(out, cp);
    }
  }
  return out;
}

}  // namespace ordavin
