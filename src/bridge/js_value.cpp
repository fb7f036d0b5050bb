#include "bridge/js_value.hpp"

#include "bridge/json_writer.hpp"

namespace ordavin::bridge {

Result<std::string> to_json_text(const nlohmann::json& value) {
  if (auto text = write_json_fast(value)) return std::move(*text);
  try {
    return value.dump();
  } catch (const nlohmann::json::exception& e) {
    return Error{e.what()};
  }
}

std::string json_string_literal(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_value_expression(std::string_view json_text) {
  if (json_text.find("__proto__") != std::string_view::npos || json_text.find("\\u") != std::string_view::npos) {
    return json_parse_expression(json_text);
  }
  return std::string(json_text);
}

std::string json_parse_expression(std::string_view json_text) {
  std::string out;
  out.reserve(json_text.size() + json_text.size() / 8 + 16);
  out += "JSON.parse('";
  for (char c : json_text) {
    // JSON text may hold raw line breaks between its tokens; inside the literal they would end
    // the line (and the script) early, so they are written as escapes.
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      if (c == '\\' || c == '\'') out += '\\';
      out += c;
    }
  }
  out += "')";
  return out;
}

}  // namespace ordavin::bridge
