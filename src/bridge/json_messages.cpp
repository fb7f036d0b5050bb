/*
 * Names a JSON value by its kind for argument errors, quoting scalars but not the contents of
 * arrays or objects.
 */
#include "bridge/json_messages.hpp"

#include "bridge/script_value.hpp"

namespace ordavin::bridge {

std::string describe_json_value(const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::null:
      return "null";
    case T::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    // Both integer kinds read the same: a parsed 5 is unsigned and -5 signed, yet each is named
    // integer.
    case T::number_integer:
    case T::number_unsigned:
      return "integer `" + value.dump() + "`";
    case T::number_float:
      return "floating point `" + value.dump() + "`";
    case T::string:
      return "string " + json_text(value);
    case T::array:
      return "sequence";
    case T::object:
      return "map";
    default:
      return "value";
  }
}

}  // namespace ordavin::bridge
