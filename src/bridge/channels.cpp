#include "bridge/channels.hpp"

#include <charconv>

#include "bridge/names.hpp"
#include "bridge/script_value.hpp"

namespace ordavin::bridge {

using nlohmann::json;

std::optional<std::uint32_t> parse_decimal_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Result<std::uint32_t> decode_channel_value(const json& value) {
  if (!value.is_string())
    return Error{"invalid channel value `" + json_text(value) + "`, expected a string in the `" +
                 std::string(kChannelValuePrefix) + "ID` format"};
  std::string_view text = value.get_ref<const std::string&>();
  if (!text.starts_with(kChannelValuePrefix)) return Error{std::string(kInvalidChannelString)};
  auto id = parse_decimal_u32(text.substr(kChannelValuePrefix.size()));
  if (!id) return Error{std::string(kInvalidChannelId)};
  return *id;
}

// --- pending data --------------------------------------------------------------------------------

std::uint32_t ChannelStore::park(std::string_view webview_label, ChannelMessage message) {
  const std::uint32_t number = next_number_.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(number, Entry{std::string(webview_label), std::move(message)});
  return number;
}

Result<ChannelMessage> ChannelStore::fetch(std::string_view webview_label, const std::string* channel_id_header) {
  if (!channel_id_header) return Error{std::string(kMissingChannelIdHeader)};
  auto number = parse_decimal_u32(*channel_id_header);
  if (!number) return Error{std::string(kMissingChannelIdHeader)};
  std::lock_guard lock(mutex_);
  auto it = entries_.find(*number);
  // Data numbers are sequential: a page of another web view must not collect what it can guess.
  if (it == entries_.end() || it->second.webview_label != webview_label) return Error{std::string(kChannelDataNotFound)};
  ChannelMessage message = std::move(it->second.message);
  entries_.erase(it);
  return message;
}

void ChannelStore::drop_webview(std::string_view webview_label) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const auto& entry) { return entry.second.webview_label == webview_label; });
}

std::size_t ChannelStore::pending() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// --- scripts -------------------------------------------------------------------------------------

namespace {

std::string bridge_member(std::string_view member) {
  return "window[" + json_text(names::kBridgeGlobal) + "]." + std::string(member);
}

}  // namespace

std::string run_callback_script(std::uint32_t id, std::string_view expression) {
  return bridge_member("runCallback") + "(" + std::to_string(id) + ", " + std::string(expression) + ")";
}

std::string inline_message_expression(const ChannelMessage& message) {
  if (const auto* text = std::get_if<JsonText>(&message)) return text->text;
  const auto& bytes = std::get<std::vector<std::uint8_t>>(message);
  return "new Uint8Array(" + json_text(json(bytes)) + ").buffer";
}

bool sent_inline(const ChannelMessage& message) {
  if (const auto* text = std::get_if<JsonText>(&message)) return text->text.size() < kInlineJsonLimit;
  return std::get<std::vector<std::uint8_t>>(message).size() < kInlineRawLimit;
}

std::string fetch_script(std::uint32_t id, std::uint32_t number, std::optional<std::uint32_t> index) {
  const std::string headers = json_text(json{{std::string(names::kChannelIdHeader), std::to_string(number)}});
  const std::string value =
      index ? "{ message: response, index: " + std::to_string(*index) + " }" : std::string("response");
  return bridge_member("invoke") + "(" + json_text(names::kChannelFetchCommand) + ", null, { headers: " + headers +
         " }).then(function (response) { " + run_callback_script(id, value) + "; }).catch(console.error);";
}

std::string end_marker_script(std::uint32_t id, std::uint32_t index) {
  return run_callback_script(id, "{ end: true, index: " + std::to_string(index) + " }") + ";";
}

// --- channels ------------------------------------------------------------------------------------

struct Channel::State {
  Kind kind;
  std::uint32_t id;
  ScriptSink sink;
  std::shared_ptr<ChannelStore> store;
  std::string webview_label;
  std::atomic<std::uint32_t> next_index{0};

  State(Kind k, std::uint32_t i, ScriptSink s, std::shared_ptr<ChannelStore> st, std::string label)
      : kind(k), id(i), sink(std::move(s)), store(std::move(st)), webview_label(std::move(label)) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  ~State() {
    if (kind == Kind::Page && sink) sink(end_marker_script(id, next_index.load()));
  }
};

Channel::Channel(Kind kind, std::uint32_t id, ScriptSink sink, std::shared_ptr<ChannelStore> store,
                 std::string webview_label)
    : state_(std::make_shared<State>(kind, id, std::move(sink), std::move(store), std::move(webview_label))) {}

std::uint32_t Channel::id() const { return state_->id; }
Channel::Kind Channel::kind() const { return state_->kind; }

void Channel::send(ChannelMessage message) const {
  State& s = *state_;
  std::optional<std::uint32_t> index;
  if (s.kind == Kind::Page) index = s.next_index.fetch_add(1);
  if (sent_inline(message)) {
    std::string expression = inline_message_expression(message);
    if (index) expression = "{ message: " + expression + ", index: " + std::to_string(*index) + " }";
    s.sink(run_callback_script(s.id, expression) + ";");
    return;
  }
  const std::uint32_t number = s.store->park(s.webview_label, std::move(message));
  s.sink(fetch_script(s.id, number, index));
}

}  // namespace ordavin::bridge
