#pragma once
// The platforms the portable code knows how to speak for: the OS name and path rules the page
// scripts see, and the spelling of custom-scheme origins. Both are implemented and tested
// everywhere; the build uses its own.

namespace ordavin {

enum class Platform { Linux, Windows };

#ifdef _WIN32
inline constexpr Platform kNativePlatform = Platform::Windows;
#else
inline constexpr Platform kNativePlatform = Platform::Linux;
#endif

}  // namespace ordavin
