#pragma once
// Small text rules of the page protocol.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ordavin::bridge {

bool is_valid_utf8(std::string_view text);
// Invalid UTF-8 sequences become U+FFFD, one per offending byte.
std::string utf8_lossy(std::string_view text);
// %XX becomes its byte; a % not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);
// Visible ASCII, space and tab: what a header value must be to be read as text.
bool is_header_text(std::string_view value);
// A decimal unsigned 32-bit number; one leading "+" is allowed, nothing else.
std::optional<std::uint32_t> parse_u32(std::string_view text);
// Byte-for-byte comparison whose time depends only on the lengths.
bool constant_time_equals(std::string_view a, std::string_view b);

}  // namespace ordavin::bridge
