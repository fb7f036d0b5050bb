#pragma once
// Messages of the argument decoders, in the form pages see them in argument errors:
// "invalid type: integer `5`, expected a string".
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ordavin::bridge {

// How a decoder names the value it got: null, boolean `true`, integer `5`, floating point `1.5`,
// string "x", sequence, map.
[[nodiscard]] std::string describe_json_value(const nlohmann::json& value);

[[nodiscard]] inline std::string invalid_type_message(const nlohmann::json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

}  // namespace ordavin::bridge
