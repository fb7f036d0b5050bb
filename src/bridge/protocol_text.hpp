#pragma once
// Small text rules of the page protocol (the general UTF-8 and escape helpers are in
// support/text.hpp).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ordavin::bridge {

// Visible ASCII, space and tab: what a header value must be to be read as text.
bool is_header_text(std::string_view value);
// A decimal unsigned 32-bit number; one leading "+" is allowed, nothing else.
std::optional<std::uint32_t> parse_u32(std::string_view text);

}  // namespace ordavin::bridge
