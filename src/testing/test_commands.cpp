#include "testing/test_commands.hpp"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "app/hooks_factory.hpp"
#include "bridge/channel_value.hpp"
#include "support/log.hpp"

namespace ordavin::commands {

using bridge::Command;
using bridge::CommandCall;
using bridge::InvokeResponse;

void register_test_commands(bridge::CommandRegistry& registry, PageChannelStream stream) {
  auto fail = [](const Error& e) { return InvokeResponse::error_text(e.message); };
  // How many `stream` calls are still sending, whichever document made them.
  auto streaming = std::make_shared<std::atomic<unsigned>>(0);
  registry.register_app_command("echo", Command{Command::Mode::Sync, [fail](const CommandCall& call) {
                                  auto value = call.args().required<nlohmann::json>("value");
                                  if (!value) return fail(value.error());
                                  return InvokeResponse::ok(*value);
                                }});
  registry.register_app_command("bytes", Command{Command::Mode::Sync, [fail](const CommandCall& call) {
                                  auto size = call.args().required<std::uint32_t>("size");
                                  if (!size) return fail(size.error());
                                  bridge::Bytes bytes(*size);
                                  for (std::size_t i = 0; i < bytes.size(); ++i) {
                                    bytes[i] = static_cast<std::uint8_t>(i % 256);
                                  }
                                  return InvokeResponse::ok_bytes(std::move(bytes));
                                }});
  registry.register_app_command(
      "stream", Command{Command::Mode::Async, [fail, stream, streaming](const CommandCall& call) {
                          auto args = call.args();
                          auto channel = args.required<bridge::ChannelRef>("channel");
                          if (!channel) return fail(channel.error());
                          auto count = args.required<std::uint32_t>("count");
                          if (!count) return fail(count.error());
                          auto size = args.required<std::uint32_t>("size");
                          if (!size) return fail(size.error());
                          if (!stream) return InvokeResponse::error_text("page channels are not available");
                          bridge::Bytes message(*size);
                          for (std::size_t i = 0; i < message.size(); ++i) {
                            message[i] = static_cast<std::uint8_t>(i % 256);
                          }
                          const Status sent = [&] {
                            ++*streaming;
                            const std::unique_ptr<std::atomic<unsigned>, void (*)(std::atomic<unsigned>*)> done(
                                streaming.get(), [](std::atomic<unsigned>* n) { --*n; });
                            return stream(call, channel->id, *count, message);
                          }();
                          if (!sent) return fail(sent.error());
                          return InvokeResponse::ok(nullptr);
                        }});
  // The number of streams still sending. Answered from a worker, so an answer of 0 reaches the
  // page after every message those streams handed to the UI thread: a marker for tests that must
  // know nothing more is on its way.
  registry.register_app_command("streams_in_flight", Command{Command::Mode::Async, [streaming](const CommandCall&) {
                                  return InvokeResponse::ok(streaming->load());
                                }});
  // Asks the web view for its address from a worker, which only the UI thread may do: the host
  // must stop the call rather than touch the browser from another thread.
  registry.register_app_command("webview_url_from_worker",
                                Command{Command::Mode::Async, [](const CommandCall& call) {
                                  auto webview = call.webview.lock();
                                  if (!webview) return InvokeResponse::error_text("the web view is gone");
                                  return InvokeResponse::ok(webview->url());
                                }});
  // Holds a worker for `ms` milliseconds (at most a minute) before it answers, so that tests can
  // end a web view or the process while calls are in flight. The record of each finished call
  // tells such a test that the late answers have been handed back.
  registry.register_app_command(
      "sleep", Command{Command::Mode::Async, [fail](const CommandCall& call) {
                         auto ms = call.args().required<std::uint32_t>("ms");
                         if (!ms) return fail(ms.error());
                         if (*ms > 60000) return InvokeResponse::error_text("sleep: at most 60000 ms");
                         std::this_thread::sleep_for(std::chrono::milliseconds(*ms));
                         log::debug("ordavin::test", "sleep: answered after " + std::to_string(*ms) + " ms");
                         return InvokeResponse::ok(*ms);
                       }});
}

// The returned function owns the store pointer and the poster, so it can be called again long
// after this one has returned. Each call creates its own Channel from the calling web view,
// document and channel id, and the Channel lives until that call ends.
PageChannelStream page_channel_stream(std::shared_ptr<bridge::ChannelStore> store, host::PostToUi post_to_ui) {
  return [store = std::move(store), post = std::move(post_to_ui)](const CommandCall& call, std::uint32_t channel_id,
                                                                  std::uint32_t count, const bridge::Bytes& message) {
    bridge::Channel channel(bridge::Channel::Kind::Page, channel_id,
                            bridge::document_sink(call.webview, call.request.document, post), store,
                            host::caller_document(call.webview_label, call.request.document));
    for (std::uint32_t i = 0; i < count; ++i) {
      // The first failed send ends the loop and its Status goes back to the caller; the channel is
      // released on this path too. With a count of 0 nothing is sent, and the channel is still
      // created and released.
      if (Status sent = channel.send(message); !sent) return sent;
    }
    return Status{};
  };  // the channel is released here: its end marker follows the last message
}

app::HooksFactory hooks_with_test_commands() {
  return app::page_bridge_hooks(app::program_access_decider,
                                [](bridge::CommandRegistry& registry, std::shared_ptr<bridge::ChannelStore> channels,
                                   host::PostToUi post) {
                                  // The channel store and poster arrive only when this callback is
                                  // invoked, which is why the stream function is built here and
                                  // not earlier.
                                  register_test_commands(registry, page_channel_stream(std::move(channels), std::move(post)));
                                });
}

}  // namespace ordavin::commands
