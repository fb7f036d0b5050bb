#include "bridge/fallback.hpp"

#include "bridge/js_value.hpp"
#include "bridge/page_json.hpp"
#include "bridge/request_budget.hpp"
#include "bridge/result_script.hpp"
#include "support/names.hpp"
#include "support/text.hpp"

namespace ordavin::bridge {

namespace {

Result<std::uint32_t> read_id(const nlohmann::json& object, const char* field) {
  auto it = object.find(field);
  if (it == object.end()) return Error{std::string("missing field `") + field + "`"};
  // The type test must come first, because get on a string or object throws. Negative and
  // fractional numbers are refused by it; 4294967295 passes and 4294967296 is refused, so the cast
  // below loses nothing.
  if (!it->is_number_unsigned() || it->get<std::uint64_t>() > 0xFFFFFFFFu) {
    return Error{std::string("invalid value for field `") + field + "`: expected an unsigned 32-bit integer"};
  }
  return static_cast<std::uint32_t>(it->get<std::uint64_t>());
}

Result<std::string> read_string(const nlohmann::json& object, std::string_view field) {
  auto it = object.find(field);
  if (it == object.end()) return Error{"missing field `" + std::string(field) + "`"};
  if (!it->is_string()) return Error{"invalid type for field `" + std::string(field) + "`: expected a string"};
  return it->get<std::string>();
}

std::string bytes_as_json_array(const Bytes& bytes) {
  std::string out;
  // A byte needs at most three digits and a comma, and the brackets need two more, so the buffer
  // does not grow. Bytes 0 and 255 reserve 10 characters and give the 7 of `[0,255]`; no bytes
  // give `[]`.
  out.reserve(bytes.size() * 4 + 2);
  out += '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out += ',';
    out += std::to_string(bytes[i]);
  }
  out += ']';
  return out;
}

}  // namespace

Result<FallbackMessage> parse_fallback_message(std::string_view text) {
  // The same cap as an endpoint request body: a message is parsed whole, at several times its size.
  if (text.size() > bridge::kMaxRequestBody) {
    return Error{"the message is larger than " + std::to_string(bridge::kMaxRequestBody) + " bytes"};
  }
  // The message object is one level around the payload, which gets the same depth as over the
  // command endpoint.
  auto parsed = parse_page_json(text, kMaxPageJsonDepth + 1);
  if (!parsed) return parsed.error();
  nlohmann::json json = std::move(*parsed);
  if (!json.is_object()) return Error{"invalid type: expected a message object"};

  FallbackMessage message;
  auto cmd = read_string(json, "cmd");
  if (!cmd) return cmd.error();
  message.cmd = std::move(*cmd);
  auto callback = read_id(json, "callback");
  if (!callback) return callback.error();
  message.callback = *callback;
  auto error = read_id(json, "error");
  if (!error) return error.error();
  message.error = *error;
  // The page's encoder leaves out a payload that has no JSON text (a function, a hook that
  // returns nothing); like the command endpoint's empty body, that is an empty object.
  auto payload = json.find("payload");
  message.payload = payload == json.end() ? nlohmann::json::object() : std::move(*payload);

  if (auto options = json.find("options"); options != json.end() && !options->is_null()) {
    if (!options->is_object()) return Error{"invalid type for field `options`: expected an object"};
    if (auto headers = options->find("headers"); headers != options->end() && !headers->is_null()) {
      if (!headers->is_object()) return Error{"invalid type for field `headers`: expected a map of strings"};
      for (const auto& [name, value] : headers->items()) {
        if (!value.is_string()) return Error{"invalid type for header `" + name + "`: expected a string"};
        message.headers.emplace_back(name, value.get<std::string>());
      }
    }
    if (auto blocked = options->find("customProtocolIpcBlocked"); blocked != options->end() && !blocked->is_null()) {
      if (!blocked->is_boolean()) return Error{"invalid type for field `customProtocolIpcBlocked`: expected a boolean"};
      message.custom_protocol_blocked = blocked->get<bool>();
    }
  }

  auto key = read_string(json, names::kInvokeKeyField);
  if (!key) return key.error();
  message.invoke_key = std::move(*key);
  return message;
}

CallResponder fallback_responder(FrameReply reply, std::string command, std::uint32_t callback, std::uint32_t error,
                                 bool custom_protocol_blocked, ResponseChannelSend channel, NumbersReply numbers,
                                 JsonReply json) {
  const bool may_use_channel = channel && !custom_protocol_blocked && command != names::kChannelFetchCommand;
  return [reply = std::move(reply), callback, error, may_use_channel, channel = std::move(channel),
          numbers = std::move(numbers), json = std::move(json)](InvokeResponse response) {
    // A JSON value for `target`, or the error callback's message when the text is not UTF-8.
    const auto settle = [&](std::uint32_t target, std::string text) {
      if (json && is_valid_utf8(text)) {
        json(target, std::move(text));
        return;
      }
      auto script = result_script(target, text);
      if (script) {
        reply(std::move(*script));
      } else if (json) {
        json(error, json_string_literal(script.message()));
      } else {
        reply(callback_script(error, json_string_literal(script.message())));
      }
    };
    switch (response.kind) {
      case InvokeResponse::Kind::Error:
        settle(error, std::move(response.json));
        return;
      case InvokeResponse::Kind::Raw:
        if (may_use_channel) {
          channel(reply, callback, std::move(response));
          return;
        }
        if (numbers) {
          numbers(callback, std::move(response.bytes));
          return;
        }
        settle(callback, bytes_as_json_array(response.bytes));
        return;
      case InvokeResponse::Kind::Json:
        if (may_use_channel && !response.json.empty() && (response.json.front() == '{' || response.json.front() == '[')) {
          channel(reply, callback, std::move(response));
          return;
        }
        settle(callback, std::move(response.json));
        return;
    }
  };
}

void handle_frame_message(const std::shared_ptr<host::Webview>& webview, host::FrameMessage message,
                          const CallEntry& entry, const ResponseChannelSend& channel) {
  if (!webview || !message.reply) return;
  auto parsed = parse_fallback_message(message.body);
  if (!parsed) {
    message.reply("console.error(" + json_string_literal(parsed.message()) + ")");
    return;
  }
  InvokeRequest request;
  request.command = std::move(parsed->cmd);
  request.callback = parsed->callback;
  request.error = parsed->error;
  request.origin_url = std::move(message.origin);
  request.document = message.document;
  request.body = std::move(parsed->payload);
  request.headers = std::move(parsed->headers);
  request.invoke_key = std::move(parsed->invoke_key);
  auto respond = fallback_responder(std::move(message.reply), request.command, request.callback, request.error,
                                    parsed->custom_protocol_blocked, channel, std::move(message.reply_numbers),
                                    std::move(message.reply_json));
  entry.invoke(webview, std::move(request), std::move(respond));
}

}  // namespace ordavin::bridge
