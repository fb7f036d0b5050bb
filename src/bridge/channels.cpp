/*
 * Delivers messages from commands to page callbacks as scripts. Small messages are written into
 * the script itself; larger ones are parked in the ChannelStore under a number, and the script
 * makes the page fetch them with a second call, which fetch_channel_data answers. Parked data
 * belongs to one document and leaves the store when it is fetched or when that document, its frame
 * or its web view goes away. Copies of a Channel share one State, which numbers page messages and
 * sends the end marker when the last copy is gone.
 */
#include "bridge/channels.hpp"

#include <nlohmann/json.hpp>

#include "bridge/js_value.hpp"
#include "bridge/result_script.hpp"
#include "bridge/protocol_text.hpp"
#include "support/names.hpp"
#include "support/text.hpp"

namespace ordavin::bridge {

using nlohmann::json;

// --- pending data --------------------------------------------------------------------------------

std::uint32_t ChannelStore::park(const PageDocument& owner, ChannelMessage message) {
  // Relaxed order is enough: the counter only has to give out distinct numbers, and the mutex
  // protects the entries.
  const std::uint32_t number = next_number_.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(mutex_);
  // After 2^32 messages the counter wraps, and an entry still parked under a reused number is
  // replaced.
  entries_.insert_or_assign(number, Entry{owner, std::move(message)});
  return number;
}

// Hands out a parked message once, and only to the document it was parked for. A missing header
// and one that is not a number give the same error.
Result<ChannelMessage> ChannelStore::fetch(const std::optional<PageDocument>& caller,
                                           const std::string* channel_id_header) {
  if (!channel_id_header) return Error{std::string(kMissingChannelIdHeader)};
  auto number = parse_u32(*channel_id_header);
  if (!number) return Error{std::string(kMissingChannelIdHeader)};
  std::lock_guard lock(mutex_);
  auto it = entries_.find(*number);
  // Data numbers are sequential: no other document may collect what it can guess, and it learns
  // no more than it would from a number never used.
  if (it == entries_.end() || !caller || it->second.owner != *caller) return Error{std::string(kChannelDataNotFound)};
  // Moved out before the erase, which destroys the entry. A second fetch of the same number then
  // finds nothing, while a refused caller leaves the entry in place for its owner.
  ChannelMessage message = std::move(it->second.message);
  entries_.erase(it);
  return message;
}

// Drops data whose document has been replaced, as nobody could fetch it any more. The label is
// compared first because document identities are judged within one web view.
void ChannelStore::document_created(std::string_view webview_label, const host::DocumentId& created,
                                    bool main_frame) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const auto& entry) {
    const PageDocument& owner = entry.second.owner;
    return owner.webview_label == webview_label && host::ended_by(owner.document, created, main_frame);
  });
}

void ChannelStore::frame_removed(std::string_view webview_label, std::uint64_t frame) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const auto& entry) {
    return entry.second.owner.webview_label == webview_label && entry.second.owner.document.frame == frame;
  });
}

void ChannelStore::drop_webview(std::string_view webview_label) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const auto& entry) { return entry.second.owner.webview_label == webview_label; });
}

std::size_t ChannelStore::pending() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// --- scripts -------------------------------------------------------------------------------------

namespace {

std::string bridge_member(std::string_view member) {
  return "window[" + json_string_literal(names::kBridgeGlobal) + "]." + std::string(member);
}

}  // namespace

// JSON text becomes a value expression, and bytes become an ArrayBuffer: the bytes 1 and 2 give
// `new Uint8Array([1,2]).buffer`.
std::string inline_message_expression(const ChannelMessage& message) {
  if (const auto* text = std::get_if<JsonText>(&message)) return json_value_expression(text->text);
  const auto& bytes = std::get<std::vector<std::uint8_t>>(message);
  return "new Uint8Array(" + to_json_text(json(bytes)).value() + ").buffer";
}

// Sizes are in bytes and the limits are exclusive, so a message exactly at its limit is parked.
// Raw data has its own limit because each byte is written out as a decimal number and a comma.
bool sent_inline(const ChannelMessage& message) {
  if (const auto* text = std::get_if<JsonText>(&message)) return text->text.size() < kInlineJsonLimit;
  return std::get<std::vector<std::uint8_t>>(message).size() < kInlineRawLimit;
}

// Builds the script that fetches parked message `number` and passes it to callback `id`. With
// index 4 the callback receives `{ message: response, index: 4 }`; without an index it receives
// the bare response. A failed fetch is only logged to the page's console.
std::string fetch_script(std::uint32_t id, std::uint32_t number, std::optional<std::uint32_t> index) {
  const std::string headers = "{ " + json_string_literal(names::kChannelIdHeader) + ": " +
                              json_string_literal(std::to_string(number)) + " }";
  const std::string value =
      index ? "{ message: response, index: " + std::to_string(*index) + " }" : std::string("response");
  return bridge_member("invoke") + "(" + json_string_literal(names::kChannelFetchCommand) + ", null, { headers: " + headers +
         " }).then(function (response) { " + callback_script(id, value) + "; }).catch(console.error);";
}

std::string end_marker_script(std::uint32_t id, std::uint32_t index) {
  return callback_script(id, "{ end: true, index: " + std::to_string(index) + " }") + ";";
}

// Makes a sink tied to one document. It holds the web view weakly, so a long-lived channel does
// not keep a closed one alive; scripts sent after that are dropped. Without a document the sink
// discards everything.
ScriptSink document_sink(std::weak_ptr<host::Webview> webview, std::optional<host::DocumentId> document,
                         host::PostToUi post_to_ui) {
  if (!document) return [](std::string) {};
  return [webview = std::move(webview), document = *document, post = std::move(post_to_ui)](std::string script) {
    // The web view and document are copied because the sink is called once per script; only the
    // script can be moved into the task.
    auto hand_over = [webview, document, script = std::move(script)]() mutable {
      if (auto live = webview.lock()) live->eval_in(document, std::move(script));
    };
    if (post) {
      post(std::move(hand_over));
    } else {
      // With no way to post, the script is evaluated on the calling thread.
      hand_over();
    }
  };
}

// Everything that is not Raw is taken as JSON text, so callers must pass successful responses
// only.
ChannelMessage to_channel_message(InvokeResponse ok) {
  if (ok.kind == InvokeResponse::Kind::Raw) return std::move(ok.bytes);
  return JsonText{std::move(ok.json)};
}

InvokeResponse to_invoke_response(ChannelMessage message) {
  if (auto* text = std::get_if<JsonText>(&message)) return InvokeResponse::ok_json(std::move(text->text));
  return InvokeResponse::ok_bytes(std::get<std::vector<std::uint8_t>>(std::move(message)));
}

// Each response gets a Channel of its own that uses the call's reply as its sink. The Response
// kind keeps the message without an index and sends no end marker when the channel is destroyed on
// return. With an owner always set, send fails only for text that is not valid UTF-8.
ResponseChannelSend response_channel_sender(std::shared_ptr<ChannelStore> store, PageDocument owner) {
  return [store = std::move(store), owner = std::move(owner)](const FrameReply& reply, std::uint32_t callback,
                                                              InvokeResponse ok) {
    Channel channel(Channel::Kind::Response, callback, reply, store, owner);
    if (Status sent = channel.send(to_channel_message(std::move(ok))); !sent)
      reply("console.error(" + json_string_literal(sent.message()) + ")");
  };
}

InvokeResponse fetch_channel_data(ChannelStore& store, const std::optional<PageDocument>& caller,
                                  const host::Headers& headers) {
  const std::string* id = nullptr;
  for (const auto& [name, value] : headers) {
    // Header names are compared without regard to case, and the first match wins.
    if (host::ascii_iequals(name, names::kChannelIdHeader)) {
      id = &value;
      break;
    }
  }
  auto data = store.fetch(caller, id);
  if (!data) return InvokeResponse::error_text(data.message());
  return to_invoke_response(std::move(data).value());
}

// --- channels ------------------------------------------------------------------------------------

struct Channel::State {
  Kind kind;
  std::uint32_t id;
  ScriptSink sink;
  std::shared_ptr<ChannelStore> store;
  std::optional<PageDocument> owner;
  // Atomic because send can run on several threads through copies that share this state.
  std::atomic<std::uint32_t> next_index{0};

  State(Kind k, std::uint32_t i, ScriptSink s, std::shared_ptr<ChannelStore> st, std::optional<PageDocument> o)
      : kind(k), id(i), sink(std::move(s)), store(std::move(st)), owner(std::move(o)) {}
  // A copied state would send a second end marker when destroyed.
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // The marker carries the index after the last message: when 0, 1 and 2 have been sent it is 3,
  // so the page can tell how many messages belong to the channel even if a fetched one arrives
  // after the marker.
  ~State() {
    if (kind == Kind::Page && sink && owner) sink(end_marker_script(id, next_index.load()));
  }
};

Channel::Channel(Kind kind, std::uint32_t id, ScriptSink sink, std::shared_ptr<ChannelStore> store,
                 std::optional<PageDocument> owner)
    : state_(std::make_shared<State>(kind, id, std::move(sink), std::move(store), std::move(owner))) {}

std::uint32_t Channel::id() const { return state_->id; }
Channel::Kind Channel::kind() const { return state_->kind; }

// Success means the script was handed to the sink, not that the page received the message.
Status Channel::send(ChannelMessage message) const {
  State& s = *state_;
  if (!s.owner) return {};  // no document to deliver to
  // Checked before an index is taken: a refused message would otherwise leave a gap in the
  // numbering.
  if (const auto* text = std::get_if<JsonText>(&message); text && !is_valid_utf8(text->text))
    return Error{"the channel message is not valid UTF-8"};
  std::optional<std::uint32_t> index;
  if (s.kind == Kind::Page) index = s.next_index.fetch_add(1);
  if (sent_inline(message)) {
    std::string script;
    if (index) {
      script = callback_script(s.id, "{ message: " + inline_message_expression(message) + ", index: " +
                                         std::to_string(*index) + " }");
    } else if (const auto* text = std::get_if<JsonText>(&message)) {
      script = result_script(s.id, text->text).value();  // valid UTF-8, checked above
    } else {
      script = callback_script(s.id, inline_message_expression(message));
    }
    s.sink(script + ";");
    return {};
  }
  // The message is parked before its script goes out, since the page may fetch it as soon as the
  // script runs.
  const std::uint32_t number = s.store->park(*s.owner, std::move(message));
  s.sink(fetch_script(s.id, number, index));
  return {};
}

}  // namespace ordavin::bridge
