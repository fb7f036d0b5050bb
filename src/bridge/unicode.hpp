#pragma once
// Unicode classification the portable code needs without a platform library: whether a code
// point is alphanumeric (derived property Alphabetic, or general category Nd, Nl or No). The
// table is generated at build time from the Unicode Character Database (tools/unicode_tables.py).
#include <optional>
#include <span>
#include <string_view>

namespace ordavin::bridge::unicode {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Sorted, merged, non-overlapping.
extern const std::span<const CodePointRange> kAlphanumericRanges;
// The version of the Unicode Character Database the table comes from, such as "15.0.0"; the same
// as the lower-case table's (kLowerCaseUnicodeVersion).
extern const std::string_view kAlphanumericUnicodeVersion;

[[nodiscard]] bool is_alphanumeric(char32_t code_point);

// Decodes one UTF-8 sequence at the front of `text` and advances past it; nullopt for a
// malformed, overlong or surrogate sequence (text is then left unchanged).
[[nodiscard]] std::optional<char32_t> next_code_point(std::string_view& text);

}  // namespace ordavin::bridge::unicode
