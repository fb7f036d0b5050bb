/*
 * Builds the JSON form of call answers and the command names quoted in error texts.
 */
#include "bridge/invoke.hpp"

#include "bridge/js_value.hpp"

namespace ordavin::bridge {

InvokeResponse InvokeResponse::ok(const nlohmann::json& value) {
  auto text = to_json_text(value);
  // A value that cannot be written as JSON becomes an error response.
  if (!text) return error_text(text.message());
  return ok_json(std::move(*text));
}

InvokeResponse InvokeResponse::error_text(std::string_view text) {
  return {Kind::Error, json_string_literal(text), {}};
}

std::string_view command_word(std::string_view command) {
  if (!command.starts_with(names::kPluginPrefix)) return command;
  // `plugin:a|b` gives `b`; with no bar the whole name is kept.
  const std::size_t bar = command.find('|');
  return bar == std::string_view::npos ? command : command.substr(bar + 1);
}

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command_word(command)) + " not found";
}

}  // namespace ordavin::bridge
