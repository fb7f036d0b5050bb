#pragma once
// One page-to-host call as the host sees it, and its answer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/http.hpp"
#include "support/names.hpp"

namespace ordavin::bridge {

// The body of a call: named arguments as JSON, or raw bytes.
using Bytes = std::vector<std::uint8_t>;
using InvokeBody = std::variant<nlohmann::json, Bytes>;

struct InvokeRequest {
  std::string command;
  std::uint32_t callback = 0;  // success callback id
  std::uint32_t error = 0;     // error callback id
  std::string origin_url;      // what the access check classifies
  // The document that made the call, where the transport could prove it: answers, channel data
  // and listeners of the call belong to it alone.
  std::optional<host::DocumentId> document;
  InvokeBody body = nlohmann::json::object();
  host::Headers headers;
  std::string invoke_key;
};

// ok with JSON text, ok with raw bytes, or an error value (JSON text, nearly always a string).
struct InvokeResponse {
  enum class Kind { Json, Raw, Error };
  Kind kind = Kind::Json;
  std::string json;  // Json and Error
  Bytes bytes;       // Bytes

  static InvokeResponse ok_json(std::string json_text) { return {Kind::Json, std::move(json_text), {}}; }
  static InvokeResponse ok_bytes(Bytes bytes) { return {Kind::Raw, {}, std::move(bytes)}; }
  static InvokeResponse ok(const nlohmann::json& value);
  static InvokeResponse error_text(std::string_view text);

  [[nodiscard]] bool is_error() const { return kind == Kind::Error; }
};

// "Command {name} not found": the command word for a "plugin:" name, the whole name otherwise.
std::string not_found_text(std::string_view command);

// The part of a command name that argument errors and not-found texts quote.
std::string_view command_word(std::string_view command);

}  // namespace ordavin::bridge
