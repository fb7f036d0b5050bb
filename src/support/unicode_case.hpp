#pragma once
// Unicode lower-casing of UTF-8 text, the same on every platform (no locale, no C library
// tables). Each code point takes its full lower-case mapping from the Unicode character
// database (tools/unicode_lower.py); U+0130 becomes "i" + U+0307 and the Kelvin sign "k". The
// context rule for a word-final capital sigma is not applied: it never matters for the names
// this is used to compare.
#include <string>
#include <string_view>

namespace ordavin {

// Invalid UTF-8 sequences come out as U+FFFD.
std::string utf8_to_lower(std::string_view text);

}  // namespace ordavin
