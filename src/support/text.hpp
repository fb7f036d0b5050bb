#pragma once
// Byte-level text helpers shared by the URL-facing code.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ordavin {

// Replaces every "%XY" (two hex digits) by its byte; a "%" not followed by two hex digits stays.
std::string percent_decode(std::string_view text);

// One step of UTF-8 decoding: the code point at the front and the bytes it takes, or, for
// ill-formed input, no code point and the length of the maximal ill-formed subpart (at least 1).
// Overlong forms, surrogates and values past U+10FFFF are ill-formed. Skipping maximal subparts is
// the Unicode rule that browsers decode by, so every reader of page text counts bad bytes alike.
struct Utf8Step {
  std::optional<char32_t> code_point;
  std::size_t length = 0;
};
// `bytes` must not be empty.
Utf8Step decode_utf8(std::string_view bytes);

// Appends the UTF-8 form of `code_point` (a Unicode scalar value) to `out`.
void append_utf8(std::string& out, char32_t code_point);

// Returns valid UTF-8: each maximal ill-formed subpart becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// True when the text is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The one ASCII case mapping: only A-Z and a-z change, whatever the C library's locale says.
char ascii_lower(char c);
char ascii_upper(char c);
std::string ascii_lowercase(std::string_view text);
std::string ascii_uppercase(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);
// A-Z and a-z.
bool is_ascii_letter(char c);

}  // namespace ordavin
