/*
 * Follows a page's call from its raw request to its answer, for both routes into the host: the
 * HTTP-like endpoint and the message fallback. Each route parses its own input and hands the call
 * to a CallEntry, which checks the invoke key, asks the decider and then dispatches through the
 * CommandRegistry. The answer goes back as an endpoint response or as a reply to the calling
 * frame. Bench wires these parts together with fakes that record decisions and dropped calls.
 * Async answers wait in a manual queue until a test drains it, so the test chooses when they land.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bridge/args.hpp"
#include "bridge/call_entry.hpp"
#include "bridge/channel_value.hpp"
#include "bridge/endpoint.hpp"
#include "bridge/fallback.hpp"
#include "bridge/registry.hpp"
#include "support/names.hpp"
#include "bridge_fakes.hpp"

namespace ordavin::bridge {
namespace {

using testing::FakeWebview;
using testing::ManualUiQueue;

// Shared by good_request and Bench, so an unchanged request passes the key check. It is 20
// characters long, which the wrong-key cases rely on when they cut it to 19.
const std::string kKey = "KEYabcdefghijklmnopq";

// The parser tests start from this request and change what they are about, so a failure points at
// that change. In the URL, %3A and %7C are the colon and the bar of "plugin:app|version".
host::HttpRequest good_request() {
  host::HttpRequest r;
  r.method = "POST";
  r.url = "ipc://localhost/plugin%3Aapp%7Cversion";
  r.headers = {{"Content-Type", "application/json"},
               {"Ordavin-Invoke-Key", kKey},
               {"Origin", "ordavin://localhost"},
               {"Ordavin-Callback", "1"},
               {"Ordavin-Error", "2"}};
  const std::string body = R"({"a":1})";
  r.body.assign(body.begin(), body.end());
  return r;
}

// Every header of that name is removed first, whatever its case, so the request never carries two.
// No value leaves the header absent, while an empty string leaves it present but empty; the parser
// answers the two differently.
void set_header(host::HttpRequest& r, const std::string& name, std::optional<std::string> value) {
  std::erase_if(r.headers, [&](const auto& h) { return host::ascii_iequals(h.first, name); });
  if (value) r.headers.emplace_back(name, *value);
}

TEST(EndpointParse, AcceptsAWellFormedCall) {
  auto call = parse_endpoint_request(good_request());
  ASSERT_TRUE(call.ok()) << call.message();
  EXPECT_EQ(call->command, "plugin:app|version");
  EXPECT_EQ(call->callback, 1u);
  EXPECT_EQ(call->error, 2u);
  EXPECT_EQ(call->origin_url, "ordavin://localhost");
  EXPECT_EQ(call->invoke_key, kKey);
  EXPECT_EQ(std::get<nlohmann::json>(call->body), nlohmann::json({{"a", 1}}));
  // The five are the content type, the invoke key, the origin and the two callback ids, so the
  // ones the parser reads itself stay in the list too.
  EXPECT_EQ(call->headers.size(), 5u);  // every request header is kept
}

// The first problem found decides the text. The second case breaks both the content type and the
// key and must report the content type.
TEST(EndpointParse, FailureTextsInParseOrder) {
  struct Case {
    const char* what;
    std::function<void(host::HttpRequest&)> change;
    std::string text;
  };
  // A header value is judged in two steps. Control bytes or bytes outside ASCII fail as "must be a
  // string"; after that the ids must be digits that fit 32 bits. An empty callback passes the
  // first step and fails the second, as does 4294967296, one above the largest id. The origin
  // "null" is proper text but not a URL, so it gets a message of its own.
  const std::vector<Case> cases = {
      {"content type not a media type", [](auto& r) { set_header(r, "Content-Type", "json"); }, "unknown content type"},
      {"content type before key", [](auto& r) { set_header(r, "Content-Type", "a/b;x"); set_header(r, "Ordavin-Invoke-Key", std::nullopt); },
       "unknown content type"},
      {"key missing", [](auto& r) { set_header(r, "Ordavin-Invoke-Key", std::nullopt); }, "missing Ordavin-Invoke-Key header"},
      {"key not text", [](auto& r) { set_header(r, "Ordavin-Invoke-Key", "k\x01y"); },
       "Ordavin-Invoke-Key header value must be a string"},
      {"origin missing", [](auto& r) { set_header(r, "Origin", std::nullopt); }, "missing Origin header"},
      {"origin not text", [](auto& r) { set_header(r, "Origin", "ordavin://loc\xc3\xa9"); }, "Origin header value must be a string"},
      {"origin not a URL", [](auto& r) { set_header(r, "Origin", "null"); }, "Origin header is not a valid URL"},
      {"callback missing", [](auto& r) { set_header(r, "Ordavin-Callback", std::nullopt); }, "missing Ordavin-Callback header"},
      {"callback not text", [](auto& r) { set_header(r, "Ordavin-Callback", "1\x7f"); }, "Ordavin-Callback header value must be a string"},
      {"callback negative", [](auto& r) { set_header(r, "Ordavin-Callback", "-7"); }, "Ordavin-Callback header value must be a numeric string"},
      {"callback fraction", [](auto& r) { set_header(r, "Ordavin-Callback", "7.5"); }, "Ordavin-Callback header value must be a numeric string"},
      {"callback above u32", [](auto& r) { set_header(r, "Ordavin-Callback", "4294967296"); },
       "Ordavin-Callback header value must be a numeric string"},
      {"callback empty", [](auto& r) { set_header(r, "Ordavin-Callback", ""); }, "Ordavin-Callback header value must be a numeric string"},
      {"error missing", [](auto& r) { set_header(r, "Ordavin-Error", std::nullopt); }, "missing Ordavin-Error header"},
      {"error not text", [](auto& r) { set_header(r, "Ordavin-Error", "\x02"); }, "Ordavin-Error header value must be a string"},
      {"error plus only", [](auto& r) { set_header(r, "Ordavin-Error", "+"); }, "Ordavin-Error header value must be a numeric string"},
      {"other media type", [](auto& r) { set_header(r, "Content-Type", "text/plain; charset=utf-8"); },
       "content type text/plain is not implemented"},
  };
  for (const auto& c : cases) {
    auto r = good_request();
    c.change(r);
    auto call = parse_endpoint_request(r);
    ASSERT_FALSE(call.ok()) << c.what;
    EXPECT_EQ(call.message(), c.text) << c.what;
  }

  // A broken JSON body fails with the JSON library's message. Only a fragment of it is compared,
  // since the rest of the wording belongs to the library.
  auto r = good_request();
  r.body = {'{', 'x'};
  auto bad_json = parse_endpoint_request(r);
  ASSERT_FALSE(bad_json.ok());
  EXPECT_NE(bad_json.message().find("parse error"), std::string::npos) << bad_json.message();
}

TEST(EndpointParse, NumbersBodiesAndNames) {
  auto r = good_request();
  // One leading plus is accepted, though a plus with no digits after it is refused. 4294967295 is
  // the largest id that fits 32 bits.
  set_header(r, "Ordavin-Callback", "+7");
  set_header(r, "Ordavin-Error", "4294967295");
  r.body.clear();
  auto call = parse_endpoint_request(r);
  ASSERT_TRUE(call.ok()) << call.message();
  EXPECT_EQ(call->callback, 7u);
  EXPECT_EQ(call->error, 4294967295u);
  EXPECT_EQ(std::get<nlohmann::json>(call->body), nlohmann::json::object());  // empty JSON body is {}

  // Octet stream: explicit, absent, or a value that is not header text all mean raw bytes.
  for (std::optional<std::string> ct : {std::optional<std::string>("application/octet-stream"),
                                        std::optional<std::string>(), std::optional<std::string>("application/json\x01")}) {
    auto raw = good_request();
    set_header(raw, "Content-Type", ct);
    // The text "1,2" is not valid JSON, so getting the three bytes back shows that the body was
    // never parsed.
    raw.body = {'1', ',', '2'};
    auto parsed = parse_endpoint_request(raw);
    ASSERT_TRUE(parsed.ok()) << parsed.message();
    EXPECT_EQ(std::get<Bytes>(parsed->body), (Bytes{'1', ',', '2'}));
  }

  auto typed = good_request();
  // Media types compare without regard to case, and neither the space before the semicolon nor the
  // quoted parameter may get in the way.
  set_header(typed, "Content-Type", "Application/JSON ; charset=\"utf-8\"");
  EXPECT_TRUE(parse_endpoint_request(typed).ok());

  auto named = good_request();
  // The escapes are decoded once: %20 gives a space and %2F a slash that stays part of the name.
  // %FF alone is not UTF-8, so it turns into the replacement character, whose bytes are EF BF BD.
  named.url = "ipc://localhost/my%20cmd%2Fx%FF";
  EXPECT_EQ(parse_endpoint_request(named)->command, "my cmd/x\xEF\xBF\xBD");
}

// A command that fails still answers with status 200, and the Ordavin-Response header tells "ok"
// from "error". A failure of the call itself has status 500, plain text and no such header, so the
// page can tell the two apart.
TEST(EndpointResponses, StatusHeadersAndBodies) {
  auto header = [](const host::HttpResponse& r, std::string_view name) -> std::string {
    for (const auto& [k, v] : r.headers) {
      if (host::ascii_iequals(k, name)) return v;
    }
    // A marker no response uses keeps a missing header distinct from one with an empty value.
    return "<absent>";
  };
  auto body = [](const host::HttpResponse& r) { return std::string(r.body.begin(), r.body.end()); };

  auto ok = endpoint_response(InvokeResponse::ok_json("{\"a\":1}"));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(header(ok, "Content-Type"), "application/json");
  EXPECT_EQ(header(ok, "Ordavin-Response"), "ok");
  EXPECT_EQ(body(ok), "{\"a\":1}");

  auto raw = endpoint_response(InvokeResponse::ok_bytes({0, 255}));
  EXPECT_EQ(header(raw, "Content-Type"), "application/octet-stream");
  EXPECT_EQ(header(raw, "Ordavin-Response"), "ok");
  EXPECT_EQ(raw.body, (Bytes{0, 255}));

  auto err = endpoint_response(InvokeResponse::error_text("Command x not found"));
  EXPECT_EQ(err.status, 200);
  EXPECT_EQ(header(err, "Content-Type"), "application/json");
  EXPECT_EQ(header(err, "Ordavin-Response"), "error");
  // The error text travels as a JSON string, hence the quotes inside the body.
  EXPECT_EQ(body(err), "\"Command x not found\"");

  auto fail = endpoint_failure(500, "unknown content type");
  EXPECT_EQ(fail.status, 500);
  EXPECT_EQ(header(fail, "Content-Type"), "text/plain");
  EXPECT_EQ(header(fail, "Ordavin-Response"), "<absent>");

  // The call carries headers of its own, so a browser first asks with OPTIONS whether a
  // cross-origin page may send them. The star lets them through.
  auto options = endpoint_options_response();
  EXPECT_EQ(options.status, 200);
  EXPECT_EQ(header(options, "Access-Control-Allow-Headers"), "*");
  EXPECT_EQ(header(options, "Content-Type"), "<absent>");
  EXPECT_TRUE(options.body.empty());

  // Every kind of response needs both headers, failures included. Without the first, a
  // cross-origin page could not read the response at all, and without the second its script could
  // not see Ordavin-Response.
  for (const auto* r : {&ok, &raw, &err, &fail, &options}) {
    EXPECT_EQ(header(*r, "Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(header(*r, "Access-Control-Expose-Headers"), "Ordavin-Response");
  }
}

// A registry with a few commands and a call entry in front of it, with a recording decider.
struct Bench {
  // The queue is declared before the registry that posts to it, so it is also destroyed after it.
  // Several members capture `this`, so a Bench must stay where it was built and not be copied or
  // moved.
  ManualUiQueue ui;
  std::shared_ptr<CommandRegistry> registry =
      std::make_shared<CommandRegistry>([this](std::function<void()> t) { ui.post(std::move(t)); },
                                        std::make_shared<WorkerPool>(2));
  // One line for each access check, as "command window view origin". An empty list therefore
  // proves that a call was dropped before the decider was asked.
  std::vector<std::string> decided;
  std::vector<std::string> log;
  CallEntry entry{kKey,
                  [this](std::string_view cmd, std::string_view window, std::string_view view, std::string_view origin) {
                    // Recorded before the verdict is made, so refused calls appear in the list as
                    // well.
                    decided.push_back(std::string(cmd) + " " + std::string(window) + " " + std::string(view) + " " +
                                      std::string(origin));
                    access::Decision d;
                    // Everything but one name is allowed, so unknown commands get past the decider
                    // and reach the registry's own "not found" answers.
                    d.allowed = cmd != "plugin:app|refused";
                    if (!d.allowed) d.refusal = "Command " + std::string(cmd) + " not allowed by ACL";
                    return d;
                  },
                  registry};
  std::shared_ptr<FakeWebview> webview = std::make_shared<FakeWebview>();

  Bench() {
    entry.drop_log = [this](std::string_view line) { log.emplace_back(line); };
    CommandGroup app;
    app.name = "app";
    app.sync("version", [](const CommandCall&) { return InvokeResponse::ok("1.0.0"); });
    // Runs on the worker pool, so its answer reaches the test only through the ui queue. With n =
    // 21 it gives 42, and a missing or wrong n becomes an error answer.
    app.async("slow", [](const CommandCall& call) {
      auto n = call.args().required<int>("n");
      if (!n) return InvokeResponse::error_text(n.message());
      return InvokeResponse::ok(*n * 2);
    });
    app.sync("throws", [](const CommandCall&) -> InvokeResponse { throw std::runtime_error("boom"); });
    registry->register_group(std::move(app));
  }

  // Returns the answers that arrived before invoke came back. That covers sync commands, refusals
  // and unknown names; an async command would give an empty list here, because nobody has drained
  // the queue yet.
  std::vector<InvokeResponse> call(std::string command, nlohmann::json body = nlohmann::json::object(),
                                   std::string key = kKey) {
    InvokeRequest r;
    r.command = std::move(command);
    r.origin_url = "ordavin://localhost";
    r.body = std::move(body);
    r.invoke_key = std::move(key);
    // Shared ownership keeps the list alive for a callback that runs after this function has
    // returned.
    auto answers = std::make_shared<std::vector<InvokeResponse>>();
    entry.invoke(webview, std::move(r), [answers](InvokeResponse a) { answers->push_back(std::move(a)); });
    return *answers;
  }
};

TEST(CallEntry, KeyMismatchIsSilentForThePageAndLogsWithoutTheKey) {
  Bench b;
  // The wrong keys are one of the same length whose last letter differs only in case, an empty
  // one, one that is too long and one that is too short. Neither a prefix nor an extension of the
  // key may pass.
  for (const std::string& wrong : {std::string("KEYabcdefghijklmnopQ"), std::string(), kKey + "x", kKey.substr(0, 19)}) {
    auto answers = b.call("plugin:app|version", nlohmann::json::object(), wrong);
    EXPECT_TRUE(answers.empty()) << wrong;
  }
  EXPECT_TRUE(b.decided.empty());  // neither checked nor run
  ASSERT_EQ(b.log.size(), 4u);
  for (const auto& line : b.log) {
    // The third wrong key contains the real one, so this also proves that the log does not echo
    // the key the page sent.
    EXPECT_EQ(line.find(kKey), std::string::npos);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_NE(line.find("invoke key"), std::string::npos);
  }
  // Page-chosen names cannot break the line.
  b.call("evil\ncommand", nlohmann::json::object(), "wrong");
  EXPECT_EQ(b.log.back().find('\n'), std::string::npos);
}

TEST(CallEntry, AccessDispatchAndNotFound) {
  Bench b;
  auto ok = b.call("plugin:app|version");
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_EQ(ok[0].json, "\"1.0.0\"");
  // The two "main" labels are the window and the web view of the fake; the origin is the one the
  // request carried.
  EXPECT_EQ(b.decided.at(0), "plugin:app|version main main ordavin://localhost");

  auto refused = b.call("plugin:app|refused");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_TRUE(refused[0].is_error());
  // The decider's refusal text reaches the page word for word, as a JSON string.
  EXPECT_EQ(refused[0].json, "\"Command plugin:app|refused not allowed by ACL\"");

  // When the name has a group and a bar, the message quotes only what follows the bar, and it
  // reads the same whether the group or the command is unknown. Without a bar the whole name is
  // quoted, even if it begins with "plugin:".
  const std::vector<std::pair<std::string, std::string>> not_found = {
      {"plugin:tray|new", "\"Command new not found\""},
      {"plugin:app|nope", "\"Command nope not found\""},
      {"my_command", "\"Command my_command not found\""},
      {"plugin:nobar", "\"Command plugin:nobar not found\""},
  };
  for (const auto& [cmd, text] : not_found) {
    auto a = b.call(cmd);
    ASSERT_EQ(a.size(), 1u) << cmd;
    EXPECT_EQ(a[0].json, text);
  }

  // An exception from a command must not escape into the caller. Its what() text becomes an
  // ordinary error answer, and the page gets exactly one.
  auto thrown = b.call("plugin:app|throws");
  ASSERT_EQ(thrown.size(), 1u);
  EXPECT_EQ(thrown[0].json, "\"boom\"");
}

TEST(Registry, AsyncCommandsAnswerOnTheUiThreadAndNotForAGoneWebview) {
  Bench b;
  auto answers = std::make_shared<std::vector<InvokeResponse>>();
  // The web view is taken by value, so this function's own reference is gone when it returns. The
  // second half of the test depends on that.
  auto run = [&](std::shared_ptr<FakeWebview> webview) {
    InvokeRequest r;
    r.command = "plugin:app|slow";
    r.body = nlohmann::json{{"n", 21}};
    r.invoke_key = kKey;
    b.entry.invoke(webview, std::move(r), [answers](InvokeResponse a) { answers->push_back(std::move(a)); });
  };
  const auto ui_thread = std::this_thread::get_id();
  run(b.webview);
  EXPECT_TRUE(answers->empty());  // not answered inline
  auto wait_posted = [&](std::size_t n) {
    // Polls for up to 500 rounds of 2 ms, about one second. A timeout does not fail here but shows
    // up in the expectations that follow.
    for (int i = 0; i < 500 && b.ui.pending() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  wait_posted(1);
  EXPECT_EQ(b.ui.drain(), 1u);
  ASSERT_EQ(answers->size(), 1u);
  EXPECT_EQ((*answers)[0].json, "42");
  EXPECT_EQ(std::this_thread::get_id(), ui_thread);

  auto gone = std::make_shared<FakeWebview>();
  run(gone);
  // This drops the test's last reference while the answer is still to be delivered. If the
  // registry kept the web view alive, the answer would run in the drain below and the count would
  // become 2.
  gone.reset();
  wait_posted(1);
  b.ui.drain();
  EXPECT_EQ(answers->size(), 1u);  // the late answer did nothing
}

TEST(Registry, GroupOrderAndReplacement) {
  // No command runs in this test, so a post function that does nothing and no worker pool are
  // enough.
  CommandRegistry registry([](std::function<void()>) {}, nullptr);
  for (const char* name : {"shell", "path", "event", "window"}) {
    CommandGroup g;
    g.name = name;
    g.script = host::InitScript{std::string("/*") + name + "*/", false};
    registry.register_group(std::move(g));
  }
  CommandGroup again;
  again.name = "path";
  again.script = host::InitScript{"/*path2*/", false};
  registry.register_group(std::move(again));
  // Registering a name again removes the old entry and adds the new one at the end, so "path"
  // moves from second place to last and does not keep its slot.
  EXPECT_EQ(registry.group_names(), (std::vector<std::string>{"shell", "event", "window", "path"}));
  auto scripts = registry.group_scripts();
  ASSERT_EQ(scripts.size(), 4u);
  // The scripts come in group order, and each is wrapped in a function of its own, so what one
  // declares with var or const does not leak into the page or clash with another group.
  EXPECT_EQ(scripts[0].text, "(function () { /*shell*/ })();");
  EXPECT_EQ(scripts[3].text, "(function () { /*path2*/ })();");
}

TEST(Args, DecodingFailuresReadAsArgumentErrors) {
  const InvokeBody bytes = Bytes{1, 2};
  // The inner {"a", 1} becomes the array ["a", 1]: nlohmann builds an object only when every
  // element is itself a pair that starts with a string.
  const InvokeBody json = nlohmann::json{{"path", 5}, {"n", -1}, {"big", 4294967296}, {"f", 1.5}, {"list", {"a", 1}}};
  const InvokeBody array = nlohmann::json::array({1, 2});

  // The messages name the command without its group, so "plugin:shell|open" reads as `open`. A
  // body of bytes has no keys to look up and gets a message of its own.
  EXPECT_EQ(Args("plugin:shell|open", bytes).required<std::string>("path").message(),
            "invalid args `path` for command `open`: command open expected a value for key path but the IPC call used a "
            "bytes payload");
  EXPECT_EQ(Args("plugin:shell|open", json).required<std::string>("path").message(),
            "invalid args `path` for command `open`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(Args("plugin:shell|open", json).required<std::string>("with").message(),
            "invalid args `with` for command `open`: command open missing required key with");
  // An array body has no keys either, but it is JSON, so the argument counts as missing and not as
  // a wrong payload.
  EXPECT_EQ(Args("plugin:shell|open", array).required<std::string>("path").message(),
            "invalid args `path` for command `open`: command open missing required key path");
  EXPECT_EQ(Args("plugin:shell|open", json).required<std::string>("").message(),
            "invalid args `` for command `open`: command open has an argument with no name with a non-optional value");
  // A number of the right kind but out of range is an "invalid value", while the number 5 given
  // for a string above is an "invalid type".
  EXPECT_EQ(Args("echo", json).required<std::uint32_t>("n").message(),
            "invalid args `n` for command `echo`: invalid value: integer `-1`, expected an unsigned integer of 32 bits");
  // Nothing is bent to fit: 4294967296 does not wrap to 0, 1.5 is not cut to 1, and one number in
  // a list of strings fails the whole list.
  EXPECT_FALSE(Args("echo", json).required<std::uint32_t>("big").ok());
  EXPECT_FALSE(Args("echo", json).required<int>("f").ok());
  EXPECT_FALSE(Args("echo", json).required<std::vector<std::string>>("list").ok());

  // For an optional argument an explicit null counts as absent and is not an error.
  auto absent = Args("plugin:shell|open", nlohmann::json{{"with", nullptr}}).optional<std::string>("with");
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent->has_value());
  // A missing key fails a required read even when the type asked for could be empty. The letter
  // compared is the first of "invalid args".
  EXPECT_EQ(*Args("x", nlohmann::json::object()).required<std::optional<int>>("k").error().message.begin(), 'i');
}

TEST(Args, ChannelValues) {
  auto decode = [](nlohmann::json v) { return Args("plugin:app|register_listener", nlohmann::json{{"handler", v}}).required<ChannelRef>("handler"); };
  EXPECT_EQ(decode("__CHANNEL__:42")->id, 42u);
  // Leading zeros are part of a decimal number, however many there are.
  EXPECT_EQ(decode("__CHANNEL__:000000000000")->id, 0u);
  // The limit is on the value, not on the count of digits: with its zeros this is still the
  // largest 32-bit id. The last case below, one higher, is refused.
  EXPECT_EQ(decode("__CHANNEL__:0000000000004294967295")->id, 4294967295u);
  // The message shows the value as JSON text, which is how a page author would recognise it.
  EXPECT_EQ(decode(7).message(),
            "invalid args `handler` for command `register_listener`: invalid channel value `7`, expected a string in the "
            "`__CHANNEL__:ID` format");
  EXPECT_EQ(decode("CHANNEL:1").message(), "invalid args `handler` for command `register_listener`: invalid channel string");
  EXPECT_EQ(decode("__CHANNEL__:x").message(), "invalid args `handler` for command `register_listener`: invalid channel ID");
  EXPECT_EQ(decode("__CHANNEL__:4294967296").message(),
            "invalid args `handler` for command `register_listener`: invalid channel ID");
}

TEST(Fallback, ParsesTheMessageAndItsOptions) {
  auto m = parse_fallback_message(
      R"({"cmd":"plugin:app|version","callback":1,"error":4294967295,"payload":[1,2],)"
      R"("options":{"headers":{"X-A":"b"},"customProtocolIpcBlocked":true},"invokeKey":"k"})");
  ASSERT_TRUE(m.ok()) << m.message();
  EXPECT_EQ(m->cmd, "plugin:app|version");
  EXPECT_EQ(m->error, 4294967295u);
  EXPECT_EQ(m->payload, nlohmann::json::array({1, 2}));
  EXPECT_EQ(m->headers, (host::Headers{{"X-A", "b"}}));
  EXPECT_TRUE(m->custom_protocol_blocked);
  EXPECT_EQ(m->invoke_key, "k");

  auto defaults = parse_fallback_message(R"({"cmd":"c","callback":1,"error":2,"payload":null,"invokeKey":"k"})");
  ASSERT_TRUE(defaults.ok());
  EXPECT_TRUE(defaults->headers.empty());
  EXPECT_FALSE(defaults->custom_protocol_blocked);
  // A null payload stays null, unlike one that is left out.
  EXPECT_EQ(defaults->payload, nullptr);
  // A payload with no JSON text is left out of the message; it counts as an empty object.
  auto nothing = parse_fallback_message(R"({"cmd":"c","callback":1,"error":2,"invokeKey":"k"})");
  ASSERT_TRUE(nothing.ok()) << nothing.message();
  EXPECT_EQ(nothing->payload, nlohmann::json::object());

  // In turn these are cut-off JSON, a message that is not an object, a missing command, a negative
  // id, a fractional id, a missing key and a header value that is not a string.
  for (const char* bad : {"{", "[]", R"({"callback":1,"error":2,"payload":1,"invokeKey":"k"})",
                          R"({"cmd":"c","callback":-1,"error":2,"payload":1,"invokeKey":"k"})",
                          R"({"cmd":"c","callback":1.5,"error":2,"payload":1,"invokeKey":"k"})",
                          R"({"cmd":"c","callback":1,"error":2,"payload":1})",
                          R"({"cmd":"c","callback":1,"error":2,"payload":1,"invokeKey":"k","options":{"headers":{"a":1}}})"}) {
    EXPECT_FALSE(parse_fallback_message(bad).ok()) << bad;
  }
}

TEST(Fallback, HandlerAnswersIntoTheDocumentJudgedByItsOrigin) {
  Bench b;
  std::vector<std::string> frame;
  const host::DocumentId document{3, 30};
  // The origin and the document are set on the message beside its body, so the decider judges the
  // call by them and not by anything the page wrote in the JSON. The reply appends to `frame`,
  // which must outlive each message.
  auto message = [&](std::string body) {
    host::FrameMessage m;
    m.body = std::move(body);
    m.document = document;
    m.origin = "https://remote.example";
    m.reply = [&frame](std::string s) { frame.push_back(std::move(s)); };
    return m;
  };
  const std::string version =
      R"({"cmd":"plugin:app|version","callback":5,"error":6,"payload":{},"invokeKey":")" + kKey + "\"}";
  handle_frame_message(b.webview, message(version), b.entry, {});
  ASSERT_EQ(frame.size(), 1u);
  // The id is the callback, 5. An error would settle 6 instead.
  EXPECT_EQ(frame[0], "window['__ORDAVIN_BRIDGE__'].runCallback(5, \"1.0.0\")");
  EXPECT_EQ(b.decided.back(), "plugin:app|version main main https://remote.example");

  // Once the document has ended, its calls run nothing and get no answer; one line says so.
  b.webview->ended.insert(document);
  // The first call has already added a decision, so the check below compares with this count and
  // not with zero.
  const auto decisions = b.decided.size();
  handle_frame_message(b.webview, message(version), b.entry, {});
  EXPECT_EQ(frame.size(), 1u);
  EXPECT_EQ(b.decided.size(), decisions);
  ASSERT_EQ(b.log.size(), 1u);
  EXPECT_EQ(b.log[0], "ordavin: dropped a page call to \"plugin:app|version\": the document that made it is no "
                      "longer current");
  // Makes the document current again and empties the log, so the next two messages are judged for
  // themselves and the final count of one line belongs to the wrong key alone.
  b.webview->ended.clear();
  b.log.clear();

  handle_frame_message(b.webview, message("{oops"), b.entry, {});
  ASSERT_EQ(frame.size(), 2u);
  // Text that does not parse yields no callback id to settle, so the error goes to the console of
  // the frame that sent it.
  EXPECT_TRUE(frame[1].starts_with("console.error(\"[json.exception.parse_error")) << frame[1];
  EXPECT_TRUE(b.webview->evaluated.empty());  // replies go to the frame, never the main frame

  // This message parses and carries usable ids, yet the wrong key gets no reply: the page must not
  // learn why. The reason goes to the log only.
  handle_frame_message(b.webview, message(R"({"cmd":"plugin:app|version","callback":5,"error":6,"payload":{},"invokeKey":"made-up"})"),
                       b.entry, {});
  EXPECT_EQ(frame.size(), 2u);  // no answer at all
  EXPECT_EQ(b.log.size(), 1u);
}

// The responder picks a route for each result. Objects, arrays and bytes go through a channel
// unless the endpoint is blocked or the command is the channel fetch itself; the rest goes inline.
// Throughout, 1 is the callback id and 2 the error id, so the id in each record shows which one
// was settled.
TEST(Fallback, ResponderChannelRule) {
  std::vector<std::string> frame;
  std::vector<std::uint32_t> channelled;
  FrameReply reply = [&](std::string s) { frame.push_back(std::move(s)); };
  ResponseChannelSend channel = [&](const FrameReply&, std::uint32_t id, InvokeResponse) { channelled.push_back(id); };

  fallback_responder(reply, "c", 1, 2, false, channel)(InvokeResponse::ok_json("{\"a\":1}"));
  fallback_responder(reply, "c", 1, 2, false, channel)(InvokeResponse::ok_bytes({1, 2}));
  EXPECT_EQ(channelled, (std::vector<std::uint32_t>{1, 1}));
  EXPECT_TRUE(frame.empty());

  // Inline: scalars, a blocked endpoint, the channel-fetch command itself, errors.
  fallback_responder(reply, "c", 1, 2, false, channel)(InvokeResponse::ok_json("\"s\""));
  fallback_responder(reply, "c", 1, 2, true, channel)(InvokeResponse::ok_bytes({1, 2}));
  // The fetch command is how a page collects a channelled result, so sending its own answer by
  // channel would only call for another fetch.
  fallback_responder(reply, std::string(names::kChannelFetchCommand), 1, 2, false, channel)(InvokeResponse::ok_json("[3]"));
  fallback_responder(reply, "c", 1, 2, false, channel)(InvokeResponse::error_text("no"));
  // The byte FF cannot appear in UTF-8, so this success turns into an error and settles id 2 with
  // a fixed message in place of the text.
  fallback_responder(reply, "c", 1, 2, false, channel)(InvokeResponse::ok_json("\"\xff\""));
  EXPECT_EQ(channelled.size(), 2u);
  const std::string run = "window['__ORDAVIN_BRIDGE__'].runCallback(";
  ASSERT_EQ(frame.size(), 5u);
  EXPECT_EQ(frame[0], run + "1, \"s\")");
  // Without a byte reply, inline bytes are written out as an array of numbers.
  EXPECT_EQ(frame[1], run + "1, [1,2])");
  EXPECT_EQ(frame[2], run + "1, [3])");
  EXPECT_EQ(frame[3], run + "2, \"no\")");
  EXPECT_EQ(frame[4], run + "2, \"the result is not valid UTF-8\")");

  // Where the platform settles a callback with bytes itself, an inline binary result goes so;
  // everything else as before.
  frame.clear();
  std::vector<std::pair<std::uint32_t, Bytes>> numbers;
  NumbersReply bytes = [&](std::uint32_t id, Bytes given) { numbers.emplace_back(id, std::move(given)); };
  fallback_responder(reply, "c", 1, 2, true, channel, bytes)(InvokeResponse::ok_bytes({1, 2, 255}));
  // An empty byte result still takes the byte route and settles its callback, as the second entry
  // below shows.
  fallback_responder(reply, std::string(names::kChannelFetchCommand), 1, 2, false, channel, bytes)(
      InvokeResponse::ok_bytes({}));
  // Having a byte reply does not change the choice between channel and inline: the endpoint is not
  // blocked here, so the bytes go by channel. `channelled` is never cleared, which is why its size
  // goes from 2 to 3.
  fallback_responder(reply, "c", 1, 2, false, channel, bytes)(InvokeResponse::ok_bytes({7}));
  fallback_responder(reply, "c", 1, 2, true, channel, bytes)(InvokeResponse::ok_json("[3]"));
  ASSERT_EQ(numbers.size(), 2u);
  EXPECT_EQ(numbers[0], (std::pair<std::uint32_t, Bytes>{1, {1, 2, 255}}));
  EXPECT_EQ(numbers[1], (std::pair<std::uint32_t, Bytes>{1, {}}));
  EXPECT_EQ(channelled.size(), 3u);
  EXPECT_EQ(frame, (std::vector<std::string>{run + "1, [3])"}));

  // Where the platform settles a callback with JSON text itself, every inline value but bytes
  // goes so, errors too; text that is not UTF-8 settles the error callback with its message.
  frame.clear();
  std::vector<std::pair<std::uint32_t, std::string>> settled;
  JsonReply json = [&](std::uint32_t id, std::string text) { settled.emplace_back(id, std::move(text)); };
  fallback_responder(reply, "c", 1, 2, false, channel, bytes, json)(InvokeResponse::ok_json("\"s\""));
  // The text is handed over unchanged. It is not part of a script here, so it needs no special
  // form for the "__proto__" key.
  fallback_responder(reply, "c", 1, 2, true, channel, bytes, json)(InvokeResponse::ok_json("{\"__proto__\":1}"));
  fallback_responder(reply, "c", 1, 2, false, channel, bytes, json)(InvokeResponse::error_text("no"));
  fallback_responder(reply, "c", 1, 2, false, channel, bytes, json)(InvokeResponse::ok_json("\"\xff\""));
  // With no byte reply but a JSON reply, the bytes become the JSON text [4,5]. The next call has
  // both, and the byte reply wins.
  fallback_responder(reply, "c", 1, 2, true, channel, {}, json)(InvokeResponse::ok_bytes({4, 5}));
  fallback_responder(reply, "c", 1, 2, true, channel, bytes, json)(InvokeResponse::ok_bytes({6}));
  // An array with the endpoint open still goes by channel, which makes the fourth entry there and
  // leaves `settled` at five.
  fallback_responder(reply, "c", 1, 2, false, channel, bytes, json)(InvokeResponse::ok_json("[9]"));
  EXPECT_TRUE(frame.empty());
  EXPECT_EQ(settled, (std::vector<std::pair<std::uint32_t, std::string>>{{1, "\"s\""},
                                                                        {1, "{\"__proto__\":1}"},
                                                                        {2, "\"no\""},
                                                                        {2, "\"the result is not valid UTF-8\""},
                                                                        {1, "[4,5]"}}));
  EXPECT_EQ(numbers.back(), (std::pair<std::uint32_t, Bytes>{1, {6}}));
  EXPECT_EQ(channelled.size(), 4u);
}

// Each of the five requests gets exactly one response, in the order sent, so the index in `out`
// names the request. The command used is a sync one and needs no drain of the queue.
TEST(Endpoint, HandlerMethodsAndGoneWebview) {
  Bench b;
  std::vector<host::HttpResponse> out;
  auto respond = [&](host::HttpResponse r) { out.push_back(std::move(r)); };
  auto options = good_request();
  options.method = "OPTIONS";
  handle_endpoint_request(b.webview, options, respond, b.entry);
  auto get = good_request();
  get.method = "GET";
  handle_endpoint_request(b.webview, get, respond, b.entry);
  // With no web view there is nobody to run the call for, so even a well-formed request ends in
  // status 500 and a plain message.
  handle_endpoint_request(nullptr, good_request(), respond, b.entry);
  auto bad = good_request();
  set_header(bad, "Origin", std::nullopt);
  handle_endpoint_request(b.webview, bad, respond, b.entry);
  auto good = good_request();
  set_header(good, "Ordavin-Invoke-Key", kKey);
  handle_endpoint_request(b.webview, good, respond, b.entry);
  ASSERT_EQ(out.size(), 5u);
  auto body = [](const host::HttpResponse& r) { return std::string(r.body.begin(), r.body.end()); };
  EXPECT_EQ(out[0].status, 200);
  EXPECT_EQ(out[1].status, 405);
  EXPECT_EQ(body(out[1]), "only POST and OPTIONS are allowed");
  EXPECT_EQ(out[2].status, 500);
  EXPECT_EQ(body(out[2]), "failed to acquire webview reference");
  EXPECT_EQ(body(out[3]), "missing Origin header");
  EXPECT_EQ(out[4].status, 200);
  EXPECT_EQ(body(out[4]), "\"1.0.0\"");
}

}  // namespace
}  // namespace ordavin::bridge
