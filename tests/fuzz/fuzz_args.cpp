// Argument decoding: any call body (JSON or bytes) either decodes or fails with the argument
// error that names the key and the command; channel values decode to a callback id or fail
// with their own reasons.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/args.hpp"
#include "bridge/channel_value.hpp"

namespace {

using namespace ordavin::bridge;
using ordavin::Result;

template <class T>
void check(const Result<T>& decoded, std::string_view key) {
  if (decoded.ok()) return;
  const std::string prefix = "invalid args `" + std::string(key) + "` for command `open`: ";
  if (!decoded.message().starts_with(prefix) || decoded.message().size() == prefix.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  InvokeBody body;
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) {
    body = Bytes(data, data + size);
  } else {
    body = std::move(json);
  }
  const Args args("plugin:shell|open", body);

  auto path = args.required<std::string>("path");
  check(path, "path");
  if (path.ok()) {
    const auto& object = std::get<nlohmann::json>(body);
    if (!object.is_object() || object.at("path") != *path) __builtin_trap();
  }
  check(args.optional<std::string>("with"), "with");
  check(args.required<std::uint32_t>("eventId"), "eventId");
  check(args.required<std::int8_t>("small"), "small");
  check(args.optional<double>("scale"), "scale");
  check(args.optional<bool>("flag"), "flag");
  check(args.optional<std::vector<std::uint8_t>>("bytes"), "bytes");
  check(args.optional<std::map<std::string, std::vector<std::optional<std::string>>>>("headers"), "headers");
  check(args.required<nlohmann::json>("payload"), "payload");
  check(args.required<std::string>(""), "");

  auto channel = args.required<ChannelRef>("onEvent");
  check(channel, "onEvent");
  if (channel.ok()) {
    // Only "__CHANNEL__:" and the decimal id itself decode.
    const auto& value = std::get<nlohmann::json>(body).at("onEvent").get_ref<const std::string&>();
    if (value != "__CHANNEL__:" + std::to_string(channel->id) && !value.starts_with("__CHANNEL__:0")) __builtin_trap();
  }
  return 0;
}
