#pragma once
// The script that settles a page callback with a JSON value.
#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace ordavin::bridge {

// Objects and arrays above this size travel in the JSON.parse form.
inline constexpr std::size_t kParseFormThreshold = 10240;
// The parse form is used only while it stays shorter than this.
inline constexpr std::size_t kParseFormLimit = (std::size_t{1} << 30) - 2;

// `window['<bridge>'].runCallback(<id>, <value>)`. The value is the JSON text itself, or its
// parse form for a large object or array. Fails when the text is not valid UTF-8, which no
// script can carry.
Result<std::string> result_script(std::uint32_t callback_id, std::string_view json_text);

// The same for a value the host already knows to be a valid JavaScript expression.
std::string callback_script(std::uint32_t callback_id, std::string_view expression);

}  // namespace ordavin::bridge
