/*
 * Builds the script that hands a JSON result to a page callback, picking the form of the value by
 * its size and first character.
 */
#include "bridge/result_script.hpp"

#include "bridge/js_value.hpp"
#include "support/names.hpp"
#include "support/text.hpp"

namespace ordavin::bridge {

std::string callback_script(std::uint32_t callback_id, std::string_view expression) {
  std::string out;
  out.reserve(expression.size() + 64);
  out += "window['";
  out += names::kBridgeGlobal;
  out += "'].runCallback(";
  out += std::to_string(callback_id);
  out += ", ";
  out += expression;
  out += ")";
  return out;
}

Result<std::string> result_script(std::uint32_t callback_id, std::string_view json_text) {
  if (!is_valid_utf8(json_text)) return Error{"the result is not valid UTF-8"};
  // The size test runs first, so front() is not reached on empty text; a long string or number
  // takes the direct form.
  const bool large_structure = json_text.size() > kParseFormThreshold &&
                               (json_text.front() == '{' || json_text.front() == '[');
  if (large_structure) {
    std::string parse_form = json_parse_expression(json_text);
    // Measured after escaping, which can lengthen the text.
    if (parse_form.size() < kParseFormLimit) return callback_script(callback_id, parse_form);
  }
  return callback_script(callback_id, json_value_expression(json_text));
}

}  // namespace ordavin::bridge
