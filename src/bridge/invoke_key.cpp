/*
 * Turns random bytes into key text; Z85 writes 5 characters for every 4 bytes, so 16 bytes give
 * 20.
 */
#include "bridge/invoke_key.hpp"

#include <array>
#include <cstdint>

#include "support/os.hpp"
#include "support/z85.hpp"

namespace ordavin::bridge {

Result<std::string> generate_invoke_key() {
  std::array<std::uint8_t, 16> bytes{};
  if (Status s = support::os_random(bytes); !s) return s.error();
  std::string key = *z85_encode(bytes);
  bytes.fill(0);
  return key;
}

}  // namespace ordavin::bridge
