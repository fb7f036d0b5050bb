#pragma once
// The invoke key: 20 printable characters drawn once per run that every page call must carry.
#include <string>

#include "support/result.hpp"

namespace ordavin::bridge {

inline constexpr std::size_t kInvokeKeyLength = 20;

// 16 bytes of the operating system's random source, Z85-encoded.
Result<std::string> generate_invoke_key();

}  // namespace ordavin::bridge
