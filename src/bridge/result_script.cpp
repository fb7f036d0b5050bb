#include "bridge/result_script.hpp"

#include "bridge/js_value.hpp"
#include "bridge/names.hpp"

namespace ordavin::bridge {

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1Fu;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0Fu;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07u;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3Fu);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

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
  const bool large_structure = json_text.size() > kParseFormThreshold &&
                               (json_text.front() == '{' || json_text.front() == '[');
  if (large_structure) {
    std::string parse_form = json_parse_expression(json_text);
    if (parse_form.size() < kParseFormLimit) return callback_script(callback_id, parse_form);
  }
  return callback_script(callback_id, json_text);
}

}  // namespace ordavin::bridge
