// The result script: any valid UTF-8 JSON text becomes `runCallback(<id>, <expression>)` where
// the expression is the text itself, or, for large objects and arrays and for text that may
// hold a "__proto__" key, JSON.parse on a single-quoted literal; reading that literal the way
// JavaScript does gives back exactly the JSON text, and nothing in it can end the literal or the
// line early.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/js_value.hpp"
#include "bridge/result_script.hpp"
#include "support/names.hpp"
#include "support/text.hpp"

namespace {

using namespace ordavin;

// The value of a single-quoted JavaScript string literal's body (escapes other than the ones
// the builder may write are a failure). Raw line terminators and unescaped quotes end a
// literal in JavaScript, so they fail here too.
std::optional<std::string> read_single_quoted(std::string_view body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '\'' || c == '\n' || c == '\r') return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == body.size()) return std::nullopt;
    switch (body[i]) {
      case '\\': out += '\\'; break;
      case '\'': out += '\''; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'u': {
        if (body.substr(i + 1, 4) == "2028") out += "\xE2\x80\xA8";
        else if (body.substr(i + 1, 4) == "2029") out += "\xE2\x80\xA9";
        else return std::nullopt;
        i += 4;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return -1;
  std::uint32_t id = 0;
  for (int i = 0; i < 4; ++i) id = (id << 8) | data[i];
  std::string json_text(reinterpret_cast<const char*>(data) + 4, size - 4);
  // Short texts are padded out past the threshold half of the time, so both forms are reached.
  if ((id & 1) && json_text.size() <= bridge::kParseFormThreshold && !json_text.empty() &&
      (json_text.front() == '[' || json_text.front() == '{')) {
    json_text.append(bridge::kParseFormThreshold, ' ');
  }
  auto script = bridge::result_script(id, json_text);
  if (!script) {
    if (is_valid_utf8(json_text)) __builtin_trap();  // only invalid UTF-8 is refused
    return 0;
  }
  const std::string head = "window['" + std::string(names::kBridgeGlobal) + "'].runCallback(" + std::to_string(id) + ", ";
  if (!script->starts_with(head) || !script->ends_with(")")) __builtin_trap();
  std::string_view expression(*script);
  expression = expression.substr(head.size(), expression.size() - head.size() - 1);
  const bool large_structure = json_text.size() > bridge::kParseFormThreshold &&
                               (json_text.front() == '{' || json_text.front() == '[');
  // Text that may hold a "__proto__" key is never an object literal.
  const bool may_name_proto =
      json_text.find("__proto__") != std::string::npos || json_text.find("\\u") != std::string::npos;
  if (large_structure || may_name_proto) {
    if (!expression.starts_with("JSON.parse('") || !expression.ends_with("')")) __builtin_trap();
    auto value = read_single_quoted(expression.substr(12, expression.size() - 14));
    if (!value || *value != json_text) __builtin_trap();
  } else if (expression != json_text) {
    __builtin_trap();
  }
  return 0;
}
