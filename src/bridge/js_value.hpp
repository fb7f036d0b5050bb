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

// A JavaScript expression whose value is the JSON text's value. JSON text is an expression as it
// stands, with one exception: in an object literal a "__proto__" key sets the new object's
// prototype instead of making a property, so a page would not get the data it was sent. Text
// that may hold such a key (spelt out, or with \u escapes) gets the parse form, which keeps it a
// plain key.
std::string json_value_expression(std::string_view json_text);

// `JSON.parse('<json>')`: the JSON text in a single-quoted literal in which every backslash and
// every single quote carries one extra backslash, and raw line breaks (legal between JSON tokens)
// are written as \n and \r. Large objects parse faster this way than as an object literal.
std::string json_parse_expression(std::string_view json_text);

}  // namespace ordavin::bridge
