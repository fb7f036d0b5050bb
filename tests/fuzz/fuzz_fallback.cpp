// The fallback transport's message parser: any text a page posts either parses into a message
// or fails with the parser's message, which the host writes to the page's console as a JSON
// string literal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/fallback.hpp"
#include "bridge/js_value.hpp"
#include "support/names.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ordavin;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = bridge::parse_fallback_message(text);
  if (!parsed) {
    if (parsed.message().empty()) __builtin_trap();
    // The console line carries the message as one JSON string, whatever bytes it quotes.
    const std::string literal = bridge::json_string_literal(parsed.message());
    const auto back = nlohmann::json::parse(literal, nullptr, false);
    if (back.is_discarded() || !back.is_string()) __builtin_trap();
    return 0;
  }
  // What parsed is what the text said.
  const auto json = nlohmann::json::parse(text);
  if (json.at("cmd") != parsed->cmd || json.at(names::kInvokeKeyField) != parsed->invoke_key) __builtin_trap();
  if (json.at("callback") != parsed->callback || json.at("error") != parsed->error) __builtin_trap();
  // A message without a payload counts as one with an empty object.
  const auto payload = json.contains("payload") ? json.at("payload") : nlohmann::json::object();
  if (payload != parsed->payload) __builtin_trap();
  return 0;
}
