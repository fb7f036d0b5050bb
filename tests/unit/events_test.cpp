#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bridge/events.hpp"
#include "support/names.hpp"
#include "fake_host.hpp"

namespace ordavin::bridge {
namespace {

using nlohmann::json;
using K = EventTarget::Kind;

using testing_support::RecordingWebview;

// A name passes if it is well-formed UTF-8 and its characters are Unicode letters, numbers or
// other alphabetic signs, or one of '-', '/', ':' and '_'. The empty name passes as well, since no
// character breaks the rule.
TEST(EventName, UnicodeAlphanumericAndFourMarks) {
  struct Case {
    const char* name;
    bool valid;
  };
  // Byte escapes make it possible to write malformed input too. The precomposed é passes while e
  // plus a combining accent fails, so names are not normalised before the check.
  const Case cases[] = {
      {"", true},
      {"window-resized/a:b_C9", true},
      {"ordavin://drag-drop", true},
      {"\xD1\x81\xD0\xBE\xD0\xB1\xD1\x8B\xD1\x82\xD0\xB8\xD0\xB5", true},  // Cyrillic "событие"
      {"\xE4\xBA\x8B\xE4\xBB\xB6", true},                                  // CJK "事件"
      {"\xD9\xA3", true},                                                  // Arabic-Indic digit three (Nd)
      {"\xE2\x85\xAB", true},                                              // Roman numeral twelve (Nl)
      {"x\xC2\xB2", true},                                                 // superscript two (No)
      {"\xE0\xA4\x95\xE0\xA4\xBE", true},  // Devanagari KA + vowel sign AA (Other_Alphabetic)
      {"caf\xC3\xA9", true},               // precomposed é
      {"__proto__", true},
      {"a b", false},
      {"a.b", false},
      {"a'b", false},
      {"a\"b", false},
      {"a\\b", false},
      {"e\xCC\x81", false},          // combining acute accent is a mark, not alphabetic
      {"\xF0\x9F\x98\x80", false},   // emoji
      {"\xFF", false},               // not UTF-8
      {"\xC0\xAF", false},           // overlong "/"
      {"\xED\xA0\x80", false},       // surrogate
      {"a\xE4\xBA", false},          // truncated sequence
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_event_name(c.name), c.valid) << c.name;
}

TEST(EventName, DecoderMessages) {
  // A string that breaks the character rule gives kEventNameError, while a value that is no string
  // is refused for its type.
  EXPECT_EQ(decode_event_name(json("a.b")).message(), kEventNameError);
  EXPECT_EQ(decode_event_name(json(5)).message(), "invalid type: integer `5`, expected a string");
  EXPECT_EQ(decode_event_name(json()).message(), "invalid type: null, expected a string");
  EXPECT_EQ(decode_event_name(json("ok")).value(), "ok");
}

TEST(EventTargetDecoding, EveryKindAndTheDecoderMessages) {
  struct Case {
    const char* json_text;
    std::optional<EventTarget> target;
    const char* message;
  };
  // The kind is checked first, and a label matters only for kinds that need one: App ignores it,
  // Window without it is an error, and an empty label is accepted. Kinds are case-sensitive, which
  // is why "window" is an unknown variant.
  const Case cases[] = {
      {R"({"kind":"Any"})", EventTarget::any(), nullptr},
      {R"({"kind":"App","label":"ignored"})", EventTarget::app(), nullptr},
      {R"({"kind":"AnyLabel","label":"main"})", EventTarget::any_label("main"), nullptr},
      {R"({"kind":"Window","label":"main"})", EventTarget::window("main"), nullptr},
      {R"({"kind":"Webview","label":"x"})", EventTarget::webview("x"), nullptr},
      {R"({"kind":"WebviewWindow","label":""})", EventTarget::webview_window(""), nullptr},
      {R"({"kind":"Frame","label":"main"})", std::nullopt,
       "unknown variant `Frame`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`"},
      {R"({"kind":"window","label":"main"})", std::nullopt,
       "unknown variant `window`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`"},
      {R"({"kind":"Window"})", std::nullopt, "missing field `label`"},
      {R"({"kind":"Window","label":7})", std::nullopt, "invalid type: integer `7`, expected a string"},
      {R"({"label":"main"})", std::nullopt, "missing field `kind`"},
      {R"({"kind":1})", std::nullopt, "invalid type: integer `1`, expected variant identifier"},
      {R"("Any")", std::nullopt, "invalid type: string \"Any\", expected an event target object"},
      {R"([])", std::nullopt, "invalid type: sequence, expected an event target object"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_event_target(json::parse(c.json_text));
    // A row with a target expects success and leaves message null; the others expect an error, so
    // message is read in the else branch alone.
    if (c.target) {
      ASSERT_TRUE(decoded.ok()) << c.json_text << ": " << decoded.message();
      EXPECT_EQ(*decoded, *c.target) << c.json_text;
      EXPECT_EQ(decode_event_target(to_json(*decoded)).value(), *c.target) << "round trip of " << c.json_text;
    } else {
      ASSERT_FALSE(decoded.ok()) << c.json_text;
      EXPECT_EQ(decoded.message(), c.message) << c.json_text;
    }
  }
}

TEST(EventFilter, Matrix) {
  // Adding a listener here means adding a flag to every row and to by_window and by_webview, which
  // are read by the same index.
  const EventTarget listeners[] = {
      EventTarget::any(),         EventTarget::app(),           EventTarget::window("main"),
      EventTarget::webview("main"), EventTarget::webview_window("main"), EventTarget::window("other"),
      EventTarget::any_label("main"),
  };
  struct Row {
    EventTarget emission;
    std::vector<bool> reached;  // per listener above
  };
  // An Any listener hears every row, and an Any emission reaches all listeners. AnyLabel as an
  // emission covers Window, Webview and WebviewWindow of that label; as a listener it is reached
  // by Any alone. The remaining emissions need the same kind and label, so Window "main" does not
  // reach WebviewWindow "main".
  const Row rows[] = {
      {EventTarget::any(), {true, true, true, true, true, true, true}},
      {EventTarget::any_label("main"), {true, false, true, true, true, false, false}},
      {EventTarget::app(), {true, true, false, false, false, false, false}},
      {EventTarget::window("main"), {true, false, true, false, false, false, false}},
      {EventTarget::webview("main"), {true, false, false, true, false, false, false}},
      {EventTarget::webview_window("main"), {true, false, false, false, true, false, false}},
      {EventTarget::window("other"), {true, false, false, false, false, true, false}},
  };
  for (const auto& row : rows) {
    const auto filter = filter_for(row.emission);
    for (std::size_t i = 0; i < std::size(listeners); ++i)
      EXPECT_EQ(reaches(listeners[i], filter), row.reached[i])
          << to_json(row.emission) << " -> listener " << to_json(listeners[i]);
  }
  // Built-in addressing: window events by window label, drag events by web view label.
  const auto window_events = window_event_filter("main");
  const auto drag_events = webview_event_filter("main");
  // Built-in events reach further than a plain Window or Webview emission: they include the
  // WebviewWindow listener of that label as well. So by_window is true at indexes 0, 2 and 4, and
  // by_webview at 0, 3 and 4.
  const std::vector<bool> by_window{true, false, true, false, true, false, false};
  const std::vector<bool> by_webview{true, false, false, true, true, false, false};
  for (std::size_t i = 0; i < std::size(listeners); ++i) {
    EXPECT_EQ(reaches(listeners[i], window_events), by_window[i]) << to_json(listeners[i]);
    EXPECT_EQ(reaches(listeners[i], drag_events), by_webview[i]) << to_json(listeners[i]);
  }
}

// The top document of a web view, reported to the hub as the platform would.
PageDocument open_top(EventHub& hub, const std::string& label, std::uint64_t serial = 1) {
  // Frame 1 holds the top document here, and a higher serial in the same frame models a
  // navigation: {1, 2} replaces {1, 1}.
  const host::DocumentId top{1, serial};
  hub.document_created(label, top, true);
  return {label, top};
}

class EventHubTest : public testing::Test {
 protected:
  std::shared_ptr<RecordingWebview> main_ = std::make_shared<RecordingWebview>("main");
  std::shared_ptr<RecordingWebview> side_ = std::make_shared<RecordingWebview>("side");
  // Must be declared before the two documents below: their initialisers report to the hub, and
  // members are built in declaration order.
  EventHub hub_;
  PageDocument main_top_ = open_top(hub_, "main");
  PageDocument side_top_ = open_top(hub_, "side");

  std::uint32_t listen(const std::shared_ptr<RecordingWebview>& webview, const std::string& event,
                       const EventTarget& target, std::uint32_t handler = 99) {
    // Any web view but main_ is taken to be side_, so a test with a third one has to use
    // listen_in.
    return listen_in(webview, webview == main_ ? main_top_ : side_top_, event, target, handler);
  }
  std::uint32_t listen_in(const std::shared_ptr<RecordingWebview>& webview, const PageDocument& document,
                          const std::string& event, const EventTarget& target, std::uint32_t handler = 99) {
    auto id = hub_.listen(webview, document, event, target, handler);
    EXPECT_TRUE(id.ok()) << id.message();
    return *id;
  }
};

TEST_F(EventHubTest, ListenWritesTheRegistryAndRecordsConsecutiveIds) {
  auto a = listen(main_, "ping", EventTarget::any(), 11);
  auto b = listen(main_, "ping", EventTarget::any(), 12);
  EXPECT_EQ(b, a + 1);
  ASSERT_EQ(main_->scripts.size(), 2u);
  EXPECT_EQ(main_->scripts[0], listen_script("ping", EventTarget::any(), a, 11));
  EXPECT_EQ(hub_.page_listener_ids("main", "ping"), (std::vector<std::uint32_t>{a, b}));

  // Host listeners draw from the same counter.
  auto c = hub_.listen_host("ping", EventTarget::any(), [](const HostEvent&) {});
  EXPECT_EQ(c, b + 1);
}

TEST_F(EventHubTest, EmissionNamesTheIdsTheFilterKeeps) {
  auto any = listen(main_, "e", EventTarget::any());
  auto window = listen(main_, "e", EventTarget::window("main"));
  auto app = listen(main_, "e", EventTarget::app());
  auto side = listen(side_, "e", EventTarget::webview("side"));
  listen(main_, "other", EventTarget::any());
  main_->scripts.clear();
  side_->scripts.clear();

  ASSERT_TRUE(hub_.emit_to(EventTarget::any_label("main"), "e", json{{"n", 1}}).ok());
  ASSERT_EQ(main_->scripts.size(), 1u);
  // The app listener is missing because AnyLabel covers only kinds with a label, and side gets no
  // script because its label differs.
  EXPECT_EQ(main_->scripts[0], delivery_script("e", R"({"n":1})", std::vector<std::uint32_t>{any, window}));
  EXPECT_TRUE(side_->scripts.empty());

  main_->scripts.clear();
  ASSERT_TRUE(hub_.emit_to(EventTarget::app(), "e", nullptr).ok());
  ASSERT_EQ(main_->scripts.size(), 1u);
  EXPECT_EQ(main_->scripts[0], delivery_script("e", "null", std::vector<std::uint32_t>{any, app}));

  main_->scripts.clear();
  ASSERT_TRUE(hub_.emit("e", "x").ok());
  // Both web views get a script of their own, holding just their own ids. The payload is JSON
  // text, so the string x arrives with quotes.
  EXPECT_EQ(main_->scripts.at(0), delivery_script("e", R"("x")", std::vector<std::uint32_t>{any, window, app}));
  EXPECT_EQ(side_->scripts.at(0), delivery_script("e", R"("x")", std::vector<std::uint32_t>{side}));

  // No listener of that name: nothing is evaluated.
  main_->scripts.clear();
  ASSERT_TRUE(hub_.emit("nobody", 1).ok());
  EXPECT_TRUE(main_->scripts.empty());
}

TEST_F(EventHubTest, UnlistenStopsNamingTheId) {
  auto a = listen(main_, "e", EventTarget::any());
  auto b = listen(main_, "e", EventTarget::any());
  hub_.unlisten("side", "e", a);  // another web view cannot drop it
  EXPECT_EQ(hub_.page_listener_ids("main", "e"), (std::vector<std::uint32_t>{a, b}));
  main_->scripts.clear();
  hub_.unlisten("main", "e", a);
  EXPECT_TRUE(main_->scripts.empty());  // nothing evaluated by unlisten
  ASSERT_TRUE(hub_.emit("e", 1).ok());
  EXPECT_EQ(main_->scripts.at(0), delivery_script("e", "1", std::vector<std::uint32_t>{b}));
}

TEST_F(EventHubTest, HostEmissionRefusesABadName) {
  // Emission by the host checks the name too and returns an error instead of sending; the message
  // ends with the refused name.
  auto status = hub_.emit("bad name", nullptr);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "only alphanumeric, '-', '/', ':', '_' permitted for event names: bad name");
}

TEST_F(EventHubTest, HostListenersFollowTheSameTargetRule) {
  std::vector<std::string> seen;
  // The callbacks log listener and payload, so seen tells who heard which emission: 1 goes to the
  // window and reaches Any alone, 2 reaches both, and 3 comes after Any has been removed.
  auto any = hub_.listen_host("e", EventTarget::any(), [&](const HostEvent& e) {
    seen.push_back("any:" + std::string(e.payload) + ":" + std::to_string(e.id));
  });
  hub_.listen_host("e", EventTarget::app(), [&](const HostEvent& e) { seen.push_back("app:" + std::string(e.payload)); });
  ASSERT_TRUE(hub_.emit_to(EventTarget::window("main"), "e", 1).ok());
  ASSERT_TRUE(hub_.emit_to(EventTarget::app(), "e", 2).ok());
  hub_.unlisten_host(any);
  ASSERT_TRUE(hub_.emit("e", 3).ok());
  EXPECT_EQ(seen, (std::vector<std::string>{"any:1:" + std::to_string(any), "any:2:" + std::to_string(any), "app:2",
                                            "app:3"}));
}

TEST_F(EventHubTest, CloseRequestHeldOnlyByWindowOrWebviewWindowOfThatLabel) {
  const std::string close(names::kEventCloseRequested);
  struct Case {
    EventTarget target;
    bool holds;
  };
  // AnyLabel "main" does not count although it names the label: holding needs a listener of kind
  // Window or WebviewWindow.
  const Case cases[] = {
      {EventTarget::any(), false},          {EventTarget::app(), false},
      {EventTarget::webview("main"), false}, {EventTarget::any_label("main"), false},
      {EventTarget::window("other"), false}, {EventTarget::window("main"), true},
      {EventTarget::webview_window("main"), true},
  };
  for (const auto& c : cases) {
    // A fresh hub for each case, since a listener left from an earlier one could hold the request
    // by itself.
    EventHub hub;
    ASSERT_TRUE(hub.listen(main_, open_top(hub, "main"), close, c.target, 1).ok());
    EXPECT_EQ(hub.holds_close_request("main"), c.holds) << to_json(c.target);
  }
  // A listener in another web view counts too when it names this window.
  EventHub hub;
  ASSERT_TRUE(hub.listen(side_, open_top(hub, "side"), close, EventTarget::window("main"), 1).ok());
  EXPECT_TRUE(hub.holds_close_request("main"));
  EXPECT_FALSE(hub.holds_close_request("side"));
}

TEST_F(EventHubTest, ANewTopDocumentDropsThatWebviewsRecords) {
  listen(main_, "e", EventTarget::any());
  auto kept = listen(side_, "e", EventTarget::any());
  listen(main_, std::string(names::kEventCloseRequested), EventTarget::window("main"));
  // Serial 2 in the same frame ends the old document. Its close listener goes too, so a page that
  // has been left cannot keep the window open.
  main_top_ = open_top(hub_, "main", 2);
  EXPECT_TRUE(hub_.page_listener_ids("main", "e").empty());
  EXPECT_FALSE(hub_.holds_close_request("main"));
  EXPECT_EQ(hub_.page_listener_ids("side", "e"), std::vector<std::uint32_t>{kept});

  // Listening again in the new document works as before.
  auto again = listen(main_, "e", EventTarget::any());
  EXPECT_EQ(hub_.page_listener_ids("main", "e"), std::vector<std::uint32_t>{again});

  hub_.webview_destroyed("side");
  EXPECT_TRUE(hub_.page_listener_ids("side", "e").empty());
}

TEST_F(EventHubTest, EachDocumentGetsItsOwnListenersAndEndsAlone) {
  // A child frame's document beside the top one, in the same web view.
  const PageDocument child{"main", {7, 70}};
  // False marks a child frame, so its arrival does not end the top document.
  hub_.document_created("main", child.document, false);
  auto top_id = listen(main_, "e", EventTarget::any());
  auto child_id = listen_in(main_, child, "e", EventTarget::any());
  main_->scripts.clear();
  main_->documents.clear();

  ASSERT_TRUE(hub_.emit("e", 1).ok());
  // One delivery per document, into that document, naming only its own ids.
  ASSERT_EQ(main_->documents.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // The order of the two deliveries is left open, so the recorded document decides which id to
    // expect.
    const bool top = main_->documents[i] == main_top_.document;
    EXPECT_EQ(main_->scripts[i], delivery_script("e", "1", std::vector<std::uint32_t>{top ? top_id : child_id}));
  }

  // The child frame moves on: its listeners end with its document, the top's stay.
  hub_.document_created("main", {7, 71}, false);
  EXPECT_EQ(hub_.page_listener_ids("main", "e"), std::vector<std::uint32_t>{top_id});
  // A listen that arrives late from the ended document is not recorded.
  ASSERT_TRUE(hub_.listen(main_, child, "e", EventTarget::any(), 1).ok());
  EXPECT_EQ(hub_.page_listener_ids("main", "e"), std::vector<std::uint32_t>{top_id});

  // A removed frame takes its document's listeners with it.
  const PageDocument other{"main", {8, 80}};
  hub_.document_created("main", other.document, false);
  listen_in(main_, other, "e", EventTarget::any());
  hub_.frame_removed("main", 8);
  EXPECT_EQ(hub_.page_listener_ids("main", "e"), std::vector<std::uint32_t>{top_id});

  // A caller whose document is unknown cannot listen.
  EXPECT_EQ(hub_.listen(main_, std::nullopt, "e", EventTarget::any(), 1).message(), "the calling document is unknown");
}

TEST_F(EventHubTest, ListenerOfADocumentReplacedMeanwhileIsNotRecorded) {
  // The document goes away between the registry script and the record.
  main_->on_eval = [this] { open_top(hub_, "main", 2); };
  auto id = hub_.listen(main_, main_top_, "e", EventTarget::any(), 1);
  ASSERT_TRUE(id.ok());
  EXPECT_TRUE(hub_.page_listener_ids("main", "e").empty());
}

TEST_F(EventHubTest, GoneWebviewIsSkipped) {
  listen(main_, "e", EventTarget::any());
  auto side_id = listen(side_, "e", EventTarget::any());
  // The hub is not told that main_ goes away, so its record stays behind; emission has to skip it,
  // still succeed and go on to side_.
  main_.reset();
  ASSERT_TRUE(hub_.emit("e", 1).ok());
  EXPECT_EQ(side_->scripts.back(), delivery_script("e", "1", std::vector<std::uint32_t>{side_id}));
}

TEST(EventHubPosting, ScriptsReachWebviewsOnlyThroughTheUiThread) {
  std::vector<std::function<void()>> ui_tasks;
  EventHub hub([&](std::function<void()> task) { ui_tasks.push_back(std::move(task)); });
  auto main = std::make_shared<RecordingWebview>("main");
  auto side = std::make_shared<RecordingWebview>("side");
  ASSERT_TRUE(hub.listen(main, open_top(hub, "main"), "e", EventTarget::any(), 1).ok());
  ASSERT_TRUE(hub.listen(side, open_top(hub, "side"), "e", EventTarget::any(), 2).ok());
  ASSERT_TRUE(hub.emit("e", 1).ok());
  EXPECT_TRUE(main->scripts.empty());  // nothing handed over off the UI thread
  side.reset();                        // gone before the UI thread gets to it
  for (auto& task : ui_tasks) task();
  ASSERT_EQ(main->scripts.size(), 2u);  // its registry script, then the delivery, in order
  EXPECT_NE(main->scripts[0].find("dispatch.listen("), std::string::npos);
  EXPECT_NE(main->scripts[1].find("dispatch({"), std::string::npos);

  // A web view that is gone already cannot listen.
  std::weak_ptr<host::Webview> gone;
  EXPECT_EQ(hub.listen(gone, open_top(hub, "x"), "e", EventTarget::any(), 3).message(),
            "failed to acquire webview reference");
}

}  // namespace
}  // namespace ordavin::bridge
