#pragma once
// A one-pass reader of JSON text into nlohmann::json for the text pages send: objects, arrays,
// strings (well-formed UTF-8, the usual escapes, surrogate pairs), numbers, true, false and null.
// It makes each string once, at its final size, where the general parser copies every string
// through a token buffer that grows as it reads: on a body of megabytes that is most of the
// call's time. It gives up (nullopt) on whatever it does not take in full: invalid text, numbers
// out of range, lone surrogates, nesting deeper than `max_depth`; the caller then parses with
// nlohmann::json, which gives the answer or the error text. What it does return equals what
// nlohmann::json::parse returns for the same text.
#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ordavin::bridge {

std::optional<nlohmann::json> read_json_fast(std::string_view text, std::size_t max_depth);

}  // namespace ordavin::bridge
