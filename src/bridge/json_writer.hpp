#pragma once
// A writer of JSON text for the host's answers, the reader's counterpart (json_reader.hpp). It
// writes exactly what nlohmann::json::dump() writes: compact, members in the object's order,
// strings as UTF-8 with only the characters JSON requires escaped, numbers as dump() spells them.
// It copies each run of characters that needs no escape in one step, eight bytes looked at at a
// time, where dump() decodes and copies every byte on its own: on an answer of megabytes that is
// most of the host's time. Nullopt when a string in the value is not well-formed UTF-8; the caller
// then dumps with nlohmann::json, which gives the error text.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace ordavin::bridge {

std::optional<std::string> write_json_fast(const nlohmann::json& value);

}  // namespace ordavin::bridge
