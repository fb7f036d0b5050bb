/*
 * Finds a command's argument in the call body and words the errors for arguments that are missing
 * or of the wrong type. The decoders supply a reason, and Args::fail wraps it with the key and the
 * command.
 */
#include "bridge/args.hpp"

namespace ordavin::bridge {

namespace {

std::string describe(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "boolean `" + v.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case nlohmann::json::value_t::string:
      // By default dump throws on invalid UTF-8; replacing the bad bytes lets the error text be
      // built for such a string too.
      return "string " + v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

}  // namespace

// For `true` where a string was wanted this gives "invalid type: boolean `true`, expected a
// string".
std::string type_mismatch(const nlohmann::json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

Error Args::fail(std::string_view key, std::string_view reason) const {
  return Error{"invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(reason)};
}

Result<const nlohmann::json*> Args::lookup(std::string_view key) const {
  if (std::holds_alternative<Bytes>(body_)) {
    return fail(key, "command " + command_ + " expected a value for key " + std::string(key) +
                         " but the IPC call used a bytes payload");
  }
  const auto& json = std::get<nlohmann::json>(body_);
  // A body that is not an object has no named members, so every key counts as absent and the
  // caller decides whether that is an error.
  if (!json.is_object()) return static_cast<const nlohmann::json*>(nullptr);
  auto it = json.find(key);
  if (it == json.end()) return static_cast<const nlohmann::json*>(nullptr);
  return &*it;
}

}  // namespace ordavin::bridge
