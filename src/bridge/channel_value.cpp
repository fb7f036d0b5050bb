/*
 * Decodes a page's channel string into the callback id it carries: `__CHANNEL__:7` gives id 7,
 * while any other JSON type, a different prefix or an ID that does not parse is an error.
 */
#include "bridge/channel_value.hpp"

#include "bridge/protocol_text.hpp"

namespace ordavin::bridge {

Result<ChannelRef> ArgDecoder<ChannelRef>::decode(const nlohmann::json& v) {
  constexpr std::string_view kPrefix = "__CHANNEL__:";
  if (!v.is_string()) {
    return Error{"invalid channel value `" + v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                 "`, expected a string in the `__CHANNEL__:ID` format"};
  }
  const auto& text = v.get_ref<const std::string&>();
  if (!std::string_view(text).starts_with(kPrefix)) return Error{"invalid channel string"};
  const std::string_view rest = std::string_view(text).substr(kPrefix.size());
  // An explicit plus sign is refused before the number is parsed, so `__CHANNEL__:+7` is not
  // another spelling of id 7.
  if (rest.starts_with('+')) return Error{"invalid channel ID"};
  auto id = parse_u32(rest);
  if (!id) return Error{"invalid channel ID"};
  return ChannelRef{*id};
}

}  // namespace ordavin::bridge
