#pragma once
// JSON text from pages (call bodies, fallback messages). Nesting is limited before the text is
// parsed: copying, comparing and serialising a value all recurse once per level, so a page could
// otherwise nest deep enough to exhaust the stack of whichever thread touches the value next.
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/result.hpp"

namespace ordavin::bridge {

inline constexpr std::size_t kMaxPageJsonDepth = 128;

// The parsed value, or the parser's message. Text nested deeper than `max_depth` arrays and
// objects fails with "JSON nested deeper than <max_depth> levels at byte <offset>".
Result<nlohmann::json> parse_page_json(std::string_view text, std::size_t max_depth = kMaxPageJsonDepth);

}  // namespace ordavin::bridge
