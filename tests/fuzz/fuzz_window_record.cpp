// Window records read from page JSON: any text either reads or fails with a message.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "manifest/window_record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto record = ordavin::manifest::read_window_record_text(text);
  if (!record.ok() && record.message().empty()) __builtin_trap();  // every failure says why
  return 0;
}
