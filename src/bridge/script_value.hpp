#pragma once
// The one way a value becomes text inside an evaluated script: its JSON text. JSON is a
// JavaScript expression, so the text is inserted as it stands and never pasted by hand.
#include <string>

#include <nlohmann/json.hpp>

namespace ordavin::bridge {

// Compact JSON text; malformed UTF-8 in a string becomes U+FFFD instead of failing (file paths
// on Linux are bytes).
[[nodiscard]] inline std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace ordavin::bridge
