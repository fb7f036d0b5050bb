#pragma once
// A page passes a channel to a command as the string "__CHANNEL__:<callback id>".
#include <cstdint>

#include <nlohmann/json.hpp>

#include "bridge/args.hpp"

namespace ordavin::bridge {

struct ChannelRef {
  std::uint32_t id = 0;  // the callback id of the page function that receives the messages
};

template <>
struct ArgDecoder<ChannelRef> {
  static Result<ChannelRef> decode(const nlohmann::json& v);
};

}  // namespace ordavin::bridge
