/*
 * Converts text at the byte level: percent-decoding, strict UTF-8 reading and writing, and case
 * handling limited to ASCII. One decoder judges what is well-formed; the lossy copy and the
 * validity check both advance by the length it reports, so they agree on where a bad sequence
 * ends. Nothing here keeps state between calls.
 */
#include "support/text.hpp"

#include <uriparser/Uri.h>

#include <cstdint>
#include <cstring>

namespace ordavin {

std::string percent_decode(std::string_view text) {
  // uriparser stops at a NUL byte, so each run between NULs is decoded on its own.
  std::string out;
  out.reserve(text.size());
  for (;;) {
    const std::size_t nul = text.find('\0');
    std::string run(text.substr(0, nul));
    // The flags leave "+" as it is and do not convert decoded line breaks. The length comes from
    // the returned end, since a decoded "%00" puts a NUL inside the run.
    const char* end = uriUnescapeInPlaceExA(run.data(), URI_FALSE, URI_BR_DONT_TOUCH);
    out.append(std::string_view(run.data(), static_cast<std::size_t>(end - run.data())));
    if (nul == std::string_view::npos) return out;
    out += '\0';
    text.remove_prefix(nul + 1);
  }
}

// The lead byte fixes the length and the first payload bits; each continuation byte then adds six.
// E2 82 AC starts with 2, becomes 0x82, then 0x20AC, with length 3. E2 82 41 fails at the third
// byte with length 2, so 41 is read afresh.
Utf8Step decode_utf8(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;  // range of the first continuation byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0Fu;
    if (lead == 0xE0) lo = 0xA0;  // no overlong forms
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07u;
    if (lead == 0xF0) lo = 0x90;  // no overlong forms
    if (lead == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    // Stray continuation bytes (80 to BF), C0 and C1, which could only start overlong forms, and
    // F5 to FF are each skipped singly.
    return {std::nullopt, 1};
  }
  for (std::size_t k = 1; k < length; ++k) {
    // The subpart ends before a missing or unfitting byte, which then starts the next step.
    if (k >= bytes.size()) return {std::nullopt, k};
    const std::uint8_t b = byte(k);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return {std::nullopt, k};
    cp = (cp << 6) | (b & 0x3Fu);
  }
  return {cp, length};
}

// Surrogates and values past U+10FFFF are not checked for, so the caller must rule them out.
// U+20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t code_point) {
  const auto put = [&](std::uint32_t v) { out.push_back(static_cast<char>(v)); };
  const auto c = static_cast<std::uint32_t>(code_point);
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

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const Utf8Step step = decode_utf8(bytes);
    if (step.code_point) {
      out.append(bytes.substr(0, step.length));
    } else {
      out += "\xEF\xBF\xBD";
    }
    // The step length is at least 1 even for bad input, so the loop always ends.
    bytes.remove_prefix(step.length);
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // ASCII, most of what is checked (JSON results of megabytes), eight bytes at a time.
    if (bytes.size() - i >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes.data() + i, 8);
      // A set top bit in any of the eight bytes marks non-ASCII; the test does not depend on byte
      // order, and memcpy allows any alignment.
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Step step = decode_utf8(bytes.substr(i));
    if (!step.code_point) return false;
    i += step.length;
  }
  return true;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string ascii_uppercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
  }
  return true;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  // With equal sizes, the prefix test covers the whole text.
  return a.size() == b.size() && starts_with_ignoring_ascii_case(a, b);
}

bool is_ascii_letter(char c) {
  const char lower = ascii_lower(c);
  return lower >= 'a' && lower <= 'z';
}

}  // namespace ordavin
