#pragma once
// Channels: messages from the host to one callback of a page, after or instead of a call's
// single result. Small messages go inside one evaluated script; large ones are parked here and
// collected by the page with the channel-fetch command, so they travel as a response body.
//
// A response channel carries the large result of a call that came over the fallback transport.
// A page channel is one the page passed as an argument ("__CHANNEL__:ID"); its messages are
// wrapped as { message, index } and its release sends { end: true, index: n }.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "bridge/fallback.hpp"
#include "bridge/invoke.hpp"
#include "host/webview.hpp"
#include "support/result.hpp"

namespace ordavin::bridge {

// Messages below these sizes go inline; at or above them they are parked and fetched.
inline constexpr std::size_t kInlineJsonLimit = 8192;
inline constexpr std::size_t kInlineRawLimit = 1024;

// Texts that reach the page.
inline constexpr std::string_view kMissingChannelIdHeader = "missing channel id header";
inline constexpr std::string_view kChannelDataNotFound = "data not found";

// A message: JSON text, or raw bytes.
struct JsonText {
  std::string text;
  bool operator==(const JsonText&) const = default;
};
using ChannelMessage = std::variant<JsonText, std::vector<std::uint8_t>>;

using host::PageDocument;

// The pending channel data: parked messages by data number, each kept for the one document that
// is to fetch it. Thread-safe; the lock is held only to insert or remove.
class ChannelStore {
 public:
  ChannelStore() = default;
  ChannelStore(const ChannelStore&) = delete;
  ChannelStore& operator=(const ChannelStore&) = delete;

  // Parks a message for `owner`; returns its data number.
  std::uint32_t park(const PageDocument& owner, ChannelMessage message);

  // The channel-fetch command: the data number from the channel id header (nullptr: absent),
  // removed and answered once. A document fetches only what was parked for it; for any other
  // caller, and for one whose document is unknown, the data is not found (and stays).
  [[nodiscard]] Result<ChannelMessage> fetch(const std::optional<PageDocument>& caller,
                                             const std::string* channel_id_header);

  // Parked data of a document that has ended, or of a web view that is gone, can never be
  // fetched by the document it was meant for: free it.
  void document_created(std::string_view webview_label, const host::DocumentId& created, bool main_frame);
  void frame_removed(std::string_view webview_label, std::uint64_t frame);
  void drop_webview(std::string_view webview_label);

  [[nodiscard]] std::size_t pending() const;

 private:
  struct Entry {
    PageDocument owner;
    ChannelMessage message;
  };
  std::atomic<std::uint32_t> next_number_{0};
  mutable std::mutex mutex_;
  std::unordered_map<std::uint32_t, Entry> entries_;
};

// Evaluates one script in the document the channel belongs to; callable from any thread, it does
// nothing once that document has ended.
using ScriptSink = std::function<void(std::string script)>;

class Channel {
 public:
  enum class Kind { Response, Page };

  // `owner` is the document that receives the messages and alone fetches parked ones; without
  // one (a caller whose document is unknown) nothing is delivered.
  Channel(Kind kind, std::uint32_t id, ScriptSink sink, std::shared_ptr<ChannelStore> store,
          std::optional<PageDocument> owner);

  [[nodiscard]] std::uint32_t id() const;
  [[nodiscard]] Kind kind() const;

  // Delivers one message to the page callback; any thread. Fails only for JSON text that is not
  // valid UTF-8, which no script can carry.
  Status send(ChannelMessage message) const;

  // Copies share one channel. A page channel sends its end marker when the last copy is gone.
 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A sink into one document of a web view (none: a sink that drops everything). The script is
// handed over on the UI thread, so a worker never holds the web view itself.
[[nodiscard]] ScriptSink document_sink(std::weak_ptr<host::Webview> webview, std::optional<host::DocumentId> document,
                                       host::PostToUi post_to_ui);

// An ok result as a channel message, and a parked message as the fetch command's result.
[[nodiscard]] ChannelMessage to_channel_message(InvokeResponse ok);
[[nodiscard]] InvokeResponse to_invoke_response(ChannelMessage message);

// The response-channel rule of the fallback transport for one document: the ok result goes to
// the success callback through a response channel answering into that document.
[[nodiscard]] ResponseChannelSend response_channel_sender(std::shared_ptr<ChannelStore> store, PageDocument owner);

// The channel-fetch command's answer for a call of `caller` with these headers.
[[nodiscard]] InvokeResponse fetch_channel_data(ChannelStore& store, const std::optional<PageDocument>& caller,
                                                const host::Headers& headers);

// Script texts (exposed for tests).
// The JavaScript expression of a message sent inline: JSON text as it stands, bytes as an
// ArrayBuffer.
[[nodiscard]] std::string inline_message_expression(const ChannelMessage& message);
// Fetches data number `number` and passes the response to callback `id`, wrapped with `index`
// for a page channel.
[[nodiscard]] std::string fetch_script(std::uint32_t id, std::uint32_t number, std::optional<std::uint32_t> index);
[[nodiscard]] std::string end_marker_script(std::uint32_t id, std::uint32_t index);
// Whether a message goes inline (below the thresholds).
[[nodiscard]] bool sent_inline(const ChannelMessage& message);

}  // namespace ordavin::bridge
