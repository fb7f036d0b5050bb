#pragma once
// Unicode lower-casing of UTF-8 text, the same on every platform (no locale, no C library
// tables). Each code point takes its full lower-case mapping from the Unicode character
// database (generated at build time by tools/unicode_tables.py); U+0130 becomes "i" + U+0307 and the Kelvin sign "k". The
// context rule for a word-final capital sigma is not applied: it never matters for the names
// this is used to compare.
#include <span>
#include <string>
#include <string_view>

namespace ordavin {

// Invalid UTF-8 sequences come out as U+FFFD.
std::string utf8_to_lower(std::string_view text);

// The generated table utf8_to_lower reads: every code point whose lower-case form differs from
// itself, sorted by code point.
struct LowerCaseMapping {
  char32_t from;
  char32_t to;
  char32_t then;  // second code point of a two-code-point form, else 0
};
extern const std::span<const LowerCaseMapping> kLowerCaseMappings;
// The version of the Unicode Character Database the table comes from, such as "15.0.0".
extern const std::string_view kLowerCaseUnicodeVersion;

}  // namespace ordavin
