// Channel values: a command argument that names a page channel decodes to exactly the callback
// id it spells ("__CHANNEL__:" and a decimal unsigned 32-bit number, leading zeros allowed) or
// fails with one of the three texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/channel_value.hpp"
#include "support/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ordavin::bridge::ArgDecoder;
  using ordavin::bridge::ChannelRef;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Strings most of the time (the raw bytes, made valid by the JSON library), any JSON value else.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) value = std::string(text);
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    if (!ordavin::is_valid_utf8(s)) return -1;
  }
  auto decoded = ArgDecoder<ChannelRef>::decode(value);
  if (decoded) {
    const auto& s = value.get_ref<const std::string&>();
    std::string_view digits = std::string_view(s).substr(12);
    if (!s.starts_with("__CHANNEL__:") || digits.empty()) __builtin_trap();
    // Leading zeros add nothing to the number; what follows them fits in 32 bits.
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    if (digits.size() > 10) __builtin_trap();
    std::uint64_t n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') __builtin_trap();
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (n != decoded->id) __builtin_trap();
    return 0;
  }
  const std::string& m = decoded.message();
  if (m != "invalid channel string" && m != "invalid channel ID" &&
      !(m.starts_with("invalid channel value `") && m.ends_with("`, expected a string in the `__CHANNEL__:ID` format"))) {
    __builtin_trap();
  }
  return 0;
}
