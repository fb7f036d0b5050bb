#pragma once
// The one way values become JavaScript: every value written into a page script or an evaluated
// script passes through these functions and is never pasted in as raw text.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/result.hpp"

namespace ordavin::bridge {

// The JSON text of a value. Fails, with the serialiser's message, when a string in it is not
// valid UTF-8.
Result<std::string> to_json_text(const nlohmann::json& value);

// A JSON string literal for text; invalid UTF-8 sequences become U+FFFD. Valid JavaScript too.
std::string json_string_literal(std::string_view text);

// `JSON.parse('<json>')`: the JSON text in a single-quoted literal in which every backslash and
// every single quote carries one extra backslash. Large objects parse faster this way than as
// an object literal.
std::string json_parse_expression(std::string_view json_text);

}  // namespace ordavin::bridge
