// Event names and targets from pages: a name passes the rule or is refused, and one that passes
// can hold nothing that changes the scripts it is written into; a target decodes to what its
// JSON says or fails with the decoder's message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/events.hpp"
#include "bridge/js_value.hpp"
#include "support/text.hpp"

namespace {

using namespace ordavin;
using namespace ordavin::bridge;

// Characters that could end or change the string, statement or line a name is written into.
bool holds_script_syntax(std::string_view name) {
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f || c == '\'' || c == '"' || c == '\\' || c == '<' || c == '>' || c == '`') return true;
  }
  return name.find("\xE2\x80\xA8") != std::string_view::npos || name.find("\xE2\x80\xA9") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  // The raw text as a name.
  if (is_valid_event_name(text)) {
    if (!is_valid_utf8(text) || holds_script_syntax(text)) __builtin_trap();
    const std::uint32_t ids[] = {1, 2};
    const std::string literal = json_string_literal(text);
    if (delivery_script(text, "null", ids).find("event: " + literal + ",") == std::string::npos) __builtin_trap();
    if (listen_script(text, EventTarget::any(), 3, 4).find("dispatch.listen(" + literal + ", 3, ") == std::string::npos) {
      __builtin_trap();
    }
  }

  // The text as a JSON argument: a name and a target.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) return 0;
  auto name = decode_event_name(json);
  if (name.ok() != (json.is_string() && is_valid_event_name(json.get_ref<const std::string&>()))) __builtin_trap();
  if (!name.ok() && name.message().empty()) __builtin_trap();
  auto target = decode_event_target(json);
  if (!target) {
    if (target.message().empty()) __builtin_trap();
    return 0;
  }
  // What decoded is what the JSON said, and survives the trip through its JSON form.
  if (json.at("kind") != to_json(*target).at("kind")) __builtin_trap();
  if (kind_has_label(target->kind) ? json.at("label") != target->label : !target->label.empty()) __builtin_trap();
  auto again = decode_event_target(to_json(*target));
  if (!again || !(*again == *target)) __builtin_trap();
  return 0;
}
