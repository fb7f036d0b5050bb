/*
 * Classifies code points by binary search in a sorted range table and takes them one at a time off
 * the front of UTF-8 text.
 */
#include "bridge/unicode.hpp"

#include <algorithm>

#include "support/text.hpp"

namespace ordavin::bridge::unicode {

bool is_alphanumeric(char32_t code_point) {
  // First range whose end is not below the code point.
  auto it = std::lower_bound(kAlphanumericRanges.begin(), kAlphanumericRanges.end(), code_point,
                             [](const CodePointRange& range, char32_t cp) { return range.last < cp; });
  // The range found ends at or after the code point, so only its start remains to be tested.
  return it != kAlphanumericRanges.end() && it->first <= code_point;
}

std::optional<char32_t> next_code_point(std::string_view& text) {
  if (text.empty()) return std::nullopt;
  const Utf8Step step = decode_utf8(text);
  if (step.code_point) text.remove_prefix(step.length);
  return step.code_point;
}

}  // namespace ordavin::bridge::unicode
