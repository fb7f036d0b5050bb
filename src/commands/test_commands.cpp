/*
 * Registers three application commands that exercise the bridge: one returns its JSON argument,
 * one returns generated bytes, and one sends generated bytes over a page channel. Each decodes its
 * arguments first and answers with the decoder's message on failure. The byte content follows a
 * fixed pattern, so a receiver can check length and order without a reference copy.
 */
#include "commands/test_commands.hpp"

#include "bridge/channel_value.hpp"

namespace ordavin::commands {

using bridge::Command;
using bridge::CommandCall;
using bridge::InvokeResponse;

// The handlers keep their own copies of `fail` and `stream`, since they run after this function
// has returned. `stream` may be empty; the other two commands work without it.
void register_test_commands(bridge::CommandRegistry& registry, PageChannelStream stream) {
  auto fail = [](const Error& e) { return InvokeResponse::error_text(e.message); };
  registry.register_app_command("echo", Command{Command::Mode::Sync, [fail](const CommandCall& call) {
                                  // Decoding to a JSON value puts no demand on its type, so
                                  // objects, arrays and scalars can all be sent back.
                                  auto value = call.args().required<nlohmann::json>("value");
                                  if (!value) return fail(value.error());
                                  return InvokeResponse::ok(*value);
                                }});
  registry.register_app_command("bytes", Command{Command::Mode::Sync, [fail](const CommandCall& call) {
                                  auto size = call.args().required<std::uint32_t>("size");
                                  if (!size) return fail(size.error());
                                  bridge::Bytes bytes(*size);
                                  for (std::size_t i = 0; i < bytes.size(); ++i) {
                                    // The pattern restarts every 256 bytes: for size 300, byte 255
                                    // is 255, byte 256 is 0 and the last one, byte 299, is 43.
                                    // Size 0 gives an empty body.
                                    bytes[i] = static_cast<std::uint8_t>(i % 256);
                                  }
                                  return InvokeResponse::ok_bytes(std::move(bytes));
                                }});
  registry.register_app_command(
      "stream", Command{Command::Mode::Async, [fail, stream](const CommandCall& call) {
                          auto args = call.args();
                          auto channel = args.required<bridge::ChannelRef>("channel");
                          if (!channel) return fail(channel.error());
                          auto count = args.required<std::uint32_t>("count");
                          if (!count) return fail(count.error());
                          auto size = args.required<std::uint32_t>("size");
                          if (!size) return fail(size.error());
                          // Checked after the arguments, so a malformed call gets its decoding
                          // error even where channels are missing.
                          if (!stream) return InvokeResponse::error_text("page channels are not available");
                          // The message is built once, and `stream` receives it together with the
                          // count and the channel id, so repeating it is left to that function.
                          bridge::Bytes message(*size);
                          for (std::size_t i = 0; i < message.size(); ++i) {
                            message[i] = static_cast<std::uint8_t>(i % 256);
                          }
                          if (Status s = stream(call, channel->id, *count, message); !s) return fail(s.error());
                          // Null only signals that `stream` reported success; the data itself does
                          // not travel in this response.
                          return InvokeResponse::ok(nullptr);
                        }});
}

}  // namespace ordavin::commands
