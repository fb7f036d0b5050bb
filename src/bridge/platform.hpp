#pragma once
// The platform forms the page scripts and path commands know. Both are implemented and tested
// everywhere; the build uses its own.
#include <string_view>

namespace ordavin::bridge {

enum class Os { Linux, Windows };

#ifdef _WIN32
inline constexpr Os kNativeOs = Os::Windows;
#else
inline constexpr Os kNativeOs = Os::Linux;
#endif

// The OS name the page scripts see.
constexpr std::string_view os_name(Os os) { return os == Os::Windows ? "windows" : "linux"; }
constexpr std::string_view path_separator(Os os) { return os == Os::Windows ? "\\" : "/"; }
constexpr std::string_view path_delimiter(Os os) { return os == Os::Windows ? ";" : ":"; }

}  // namespace ordavin::bridge
