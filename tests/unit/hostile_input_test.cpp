// Hostile call bodies at the parsers of both transports: each gets a clean error or parses, and
// nothing a page can send makes a value that later work on it (copy, dump) cannot survive.
#include <gtest/gtest.h>

#include <string>

#include "bridge/channels.hpp"
#include "bridge/endpoint.hpp"
#include "bridge/events.hpp"
#include "bridge/fallback.hpp"
#include "bridge/js_value.hpp"
#include "bridge/page_json.hpp"
#include "bridge/request_budget.hpp"
#include "bridge/result_script.hpp"

namespace ordavin::bridge {
namespace {

std::string nested(std::size_t depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

host::HttpRequest endpoint_call(std::string_view body) {
  host::HttpRequest r;
  r.method = "POST";
  r.url = "ipc://localhost/echo";
  r.headers = {{"Content-Type", "application/json"}, {"Ordavin-Invoke-Key", "k"}, {"Origin", "ordavin://localhost"},
               {"Ordavin-Callback", "1"}, {"Ordavin-Error", "2"}};
  r.body.assign(body.begin(), body.end());
  return r;
}

std::string fallback_call(std::string_view payload) {
  return R"({"cmd":"echo","callback":1,"error":2,"invokeKey":"k","payload":)" + std::string(payload) + "}";
}

TEST(HostileBodies, NestingIsLimitedAlikeOnBothTransports) {
  struct Case {
    std::string payload;
    bool parses;
  };
  const Case cases[] = {
      {nested(kMaxPageJsonDepth), true},
      {nested(kMaxPageJsonDepth + 1), false},
      {nested(100000), false},
      {std::string(100000, '['), false},  // unterminated: refused before the parser runs
      {std::string(64, '{') + "}", false},  // invalid but shallow: the parser's own message
      // Brackets inside strings, escaped quotes included, are text, not nesting.
      {"[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]", true},
  };
  for (const auto& c : cases) {
    auto endpoint = parse_endpoint_request(endpoint_call(c.payload));
    auto fallback = parse_fallback_message(fallback_call(c.payload));
    EXPECT_EQ(endpoint.ok(), c.parses) << c.payload.substr(0, 40) << (endpoint.ok() ? "" : endpoint.message());
    EXPECT_EQ(fallback.ok(), c.parses) << c.payload.substr(0, 40) << (fallback.ok() ? "" : fallback.message());
    if (c.parses) {
      // What parses can be copied and serialised back.
      const nlohmann::json copy = std::get<nlohmann::json>(endpoint->body);
      EXPECT_EQ(copy.dump(), fallback->payload.dump());
    }
  }
  auto deep = parse_endpoint_request(endpoint_call(nested(100000)));
  EXPECT_EQ(deep.message(), "JSON nested deeper than 128 levels at byte 128");
}

TEST(HostileBodies, NumbersGarbageAndBadTextFailWithTheParsersMessage) {
  const struct {
    std::string body;
    std::string says;
  } cases[] = {
      {R"({"value":1e400})", "number overflow"},
      {R"({"value":-1e400})", "number overflow"},
      {R"({"value":1} x)", "parse error"},
      {R"({"value":1}{})", "parse error"},
      {"{\"value\":\"\xff\xfe\"}", "parse error"},  // invalid UTF-8 in a string
      {"{\"value\":\"\xed\xa0\x80\"}", "parse error"},  // an encoded surrogate
      {"\xef\xbb\xbf{}", ""},                            // a byte-order mark is skipped
  };
  for (const auto& c : cases) {
    auto endpoint = parse_endpoint_request(endpoint_call(c.body));
    if (c.says.empty()) {
      EXPECT_TRUE(endpoint.ok()) << endpoint.message();
      continue;
    }
    ASSERT_FALSE(endpoint.ok()) << c.body;
    EXPECT_NE(endpoint.message().find(c.says), std::string::npos) << endpoint.message();
  }
  // Large but finite numbers stay numbers.
  auto big = parse_endpoint_request(endpoint_call(R"({"value":1e308,"n":18446744073709551616})"));
  ASSERT_TRUE(big.ok()) << big.message();
  EXPECT_TRUE(std::get<nlohmann::json>(big->body)["n"].is_number_float());
}

TEST(HostileBodies, OversizedFallbackMessagesAreNotParsed) {
  const std::string padding(bridge::kMaxRequestBody, ' ');
  auto over = parse_fallback_message(fallback_call("{}") + padding);
  EXPECT_EQ(over.message(), "the message is larger than 67108864 bytes");
  auto at = parse_fallback_message(fallback_call("{}") + padding.substr(fallback_call("{}").size()));
  EXPECT_TRUE(at.ok()) << at.message();
}

// In an object literal a "__proto__" key sets the prototype; JSON that may hold one (spelt out or
// escaped) reaches pages through JSON.parse, which keeps it a plain key, on every inline path.
TEST(HostileBodies, ProtoKeysReachPagesAsDataOnEveryInlinePath) {
  const std::string proto = R"({"__proto__":{"polluted":true}})";
  const std::string escaped = R"({"\u005f_proto__":1})";
  for (const std::string& text : {proto, escaped}) {
    const std::string parsed = json_parse_expression(text);
    EXPECT_EQ(json_value_expression(text), parsed);
    EXPECT_NE(result_script(1, text)->find(parsed), std::string::npos);
    const std::uint32_t ids[] = {5};
    EXPECT_NE(delivery_script("e", text, ids).find("payload: " + parsed + " }"), std::string::npos);
    EXPECT_EQ(inline_message_expression(JsonText{text}), parsed);
  }
  // Everything else stays the JSON text itself.
  EXPECT_EQ(json_value_expression(R"({"proto":"__pro to__"})"), R"({"proto":"__pro to__"})");
  EXPECT_EQ(*result_script(2, "[1,2]"), "window['__ORDAVIN_BRIDGE__'].runCallback(2, [1,2])");
}

TEST(RequestBudget, CapsEachBodyAndAllBodiesInFlight) {
  bridge::RequestBudget budget(100, 250);
  {
    auto a = budget.open();
    EXPECT_TRUE(a.add(60).ok());
    EXPECT_TRUE(a.add(40).ok());  // exactly the cap
    EXPECT_EQ(a.add(1).message(), "the request body is larger than 100 bytes");
    EXPECT_EQ(a.held(), 100u);

    auto b = budget.open();
    EXPECT_TRUE(b.add(100).ok());
    auto c = budget.open();
    EXPECT_TRUE(c.add(50).ok());
    EXPECT_EQ(c.add(1).message(), "the command endpoint is busy: more than 250 bytes of request bodies are being read");
    EXPECT_EQ(budget.in_flight(), 250u);
    b.release();  // a finished request gives its bytes back at once
    EXPECT_TRUE(c.add(50).ok());
    auto moved = std::move(c);
    EXPECT_EQ(c.held(), 0u);
    EXPECT_EQ(moved.held(), 100u);
    EXPECT_EQ(budget.in_flight(), 200u);
  }
  EXPECT_EQ(budget.in_flight(), 0u);  // and every hold at its end
}

}  // namespace
}  // namespace ordavin::bridge
