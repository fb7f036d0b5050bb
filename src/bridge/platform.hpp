#pragma once
// What the page scripts and path commands see of each platform.
#include <string_view>

#include "support/platform.hpp"

namespace ordavin::bridge {

constexpr std::string_view path_separator(Platform os) { return os == Platform::Windows ? "\\" : "/"; }
constexpr std::string_view path_delimiter(Platform os) { return os == Platform::Windows ? ";" : ":"; }

}  // namespace ordavin::bridge
