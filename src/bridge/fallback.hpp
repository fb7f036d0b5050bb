#pragma once
// The fallback transport: calls posted as JSON text through the web view's message port, each
// delivered with the document that sent it and that document's origin; answers are scripts
// evaluated in that document, or values the platform settles there without one.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/call_entry.hpp"
#include "bridge/invoke.hpp"
#include "host/webview.hpp"
#include "support/result.hpp"

namespace ordavin::bridge {

struct FallbackMessage {
  std::string cmd;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  nlohmann::json payload;
  host::Headers headers;                 // options.headers
  bool custom_protocol_blocked = false;  // options.customProtocolIpcBlocked
  std::string invoke_key;
};

// The error is the parser's message.
Result<FallbackMessage> parse_fallback_message(std::string_view text);

// Evaluates a script in the document that sent the message.
using FrameReply = std::function<void(std::string script)>;

// Large results of a fallback call travel through a response channel on the success callback
// id. The channels part supplies this; while it is unset, every result goes inline.
using ResponseChannelSend = std::function<void(const FrameReply& reply, std::uint32_t callback_id, InvokeResponse ok)>;

// Settles a callback in the document that sent the message with bytes, which the page gets as an
// array of their numbers (host::FrameMessage::reply_numbers).
using NumbersReply = std::function<void(std::uint32_t callback_id, std::vector<std::uint8_t> bytes)>;

// Settles a callback in the document that sent the message with the value of JSON text, which is
// valid UTF-8 (host::FrameMessage::reply_json).
using JsonReply = std::function<void(std::uint32_t callback_id, std::string json)>;

// Answers a fallback call into its frame. A channel may be used only when the command is not the
// channel-fetch command and the page did not report its endpoint as blocked. A binary result that
// goes inline goes through `numbers` where it is given, else as a script holding its numbers; a
// JSON result or an error that goes inline goes through `json` where it is given, else as a
// script holding its value.
CallResponder fallback_responder(FrameReply reply, std::string command, std::uint32_t callback, std::uint32_t error,
                                 bool custom_protocol_blocked, ResponseChannelSend channel, NumbersReply numbers = {},
                                 JsonReply json = {});

// Handles one message: a parse failure logs the parser's message on the document's console and
// answers nothing; otherwise the call goes to the call entry as the document's, judged by the
// document's origin.
void handle_frame_message(const std::shared_ptr<host::Webview>& webview, host::FrameMessage message,
                          const CallEntry& entry, const ResponseChannelSend& channel);

}  // namespace ordavin::bridge
