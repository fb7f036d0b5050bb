#pragma once
// Byte-level text helpers shared by the URL-facing code.
#include <string>
#include <string_view>

namespace ordavin {

// Replaces every "%XY" (two hex digits) by its byte; a "%" not followed by two hex digits stays.
std::string percent_decode(std::string_view text);

// Returns valid UTF-8: each maximal ill-formed subsequence becomes U+FFFD (the Unicode
// "maximal subpart" rule, as browsers decode).
std::string utf8_lossy(std::string_view bytes);

// True when the text is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

char ascii_lower(char c);
std::string ascii_lowercase(std::string_view text);
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);

}  // namespace ordavin
