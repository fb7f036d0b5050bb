#pragma once
// The names shared by the host and the page scripts (see names.def).
#include <string_view>

namespace ordavin::names {
#define ORDAVIN_NAME(id, text) inline constexpr std::string_view id = text;
#include "support/names.def"
#undef ORDAVIN_NAME
}  // namespace ordavin::names
