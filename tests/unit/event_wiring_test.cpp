/*
 * Drives the host hooks by hand and checks which event script reaches the page. The fixture lets
 * attach_event_hooks tie the hooks to an event hub and a channel store; a test then registers page
 * listeners, fires a hook and reads the script that RecordingWebview kept. Registering a listener
 * evaluates a script as well, so the recorded scripts have to be cleared between listening and
 * firing. The same hooks report documents that start or end, which drops their listeners and
 * parked channel data.
 */
#include <gtest/gtest.h>

#include "bridge/event_wiring.hpp"
#include "support/names.hpp"
#include "fake_host.hpp"

namespace ordavin::bridge {
namespace {

using nlohmann::json;
using testing_support::LabelledWindow;
using testing_support::RecordingWebview;
using host::DragEvent;
using host::WindowEvent;

// The payload a delivery script hands to the dispatch function, read back from the script.
json delivered_payload(const std::string& script) {
  const std::string marker = ", payload: ";
  auto start = script.find(marker);
  // Searching from the end finds the closer that precedes the id list, even if the payload itself
  // contains the same characters.
  auto end = script.rfind(" }, [");
  // EXPECT is used because ASSERT works only in functions that return void.
  EXPECT_NE(start, std::string::npos);
  EXPECT_NE(end, std::string::npos);
  start += marker.size();
  return json::parse(script.substr(start, end - start));
}

class EventWiringTest : public testing::Test {
 protected:
  void SetUp() override {
    attach_event_hooks(hooks_, hub_, store_);
    // The top document is reported before a test listens, since listeners are recorded per
    // document.
    hooks_.document_created(webview_, top_.document, true);
  }

  std::uint32_t listen(std::string_view event, const EventTarget& target) {
    return hub_->listen(webview_, top_, std::string(event), target, 1).value();
  }

  // Frame 1, serial 1: a later {1, 2} is a new document in the same frame and so ends this one.
  host::PageDocument top_{"main", {1, 1}};

  std::shared_ptr<EventHub> hub_ = std::make_shared<EventHub>();
  std::shared_ptr<ChannelStore> store_ = std::make_shared<ChannelStore>();
  host::WebviewHooks hooks_;
  std::shared_ptr<RecordingWebview> webview_ = std::make_shared<RecordingWebview>("main");
  std::shared_ptr<LabelledWindow> window_ = std::make_shared<LabelledWindow>("main");
};

TEST_F(EventWiringTest, WindowEventPayloadsInPhysicalPixels) {
  struct Case {
    WindowEvent event;
    json payload;
  };
  // An event fills in the fields its kind needs. ScaleChanged uses both the new factor and the new
  // size, and Focused has no data, so its payload is null.
  WindowEvent resized{WindowEvent::Kind::Resized, {1600, 1200}, {}, 1.0, host::Theme::Light};
  WindowEvent moved{WindowEvent::Kind::Moved, {}, {-5, 40}, 1.0, host::Theme::Light};
  WindowEvent scaled{WindowEvent::Kind::ScaleChanged, {2560, 1720}, {}, 2.0, host::Theme::Light};
  WindowEvent dark{WindowEvent::Kind::ThemeChanged, {}, {}, 1.0, host::Theme::Dark};
  WindowEvent focused{WindowEvent::Kind::Focused, {}, {}, 1.0, host::Theme::Light};
  const Case cases[] = {
      {resized, {{"width", 1600}, {"height", 1200}}},
      {moved, {{"x", -5}, {"y", 40}}},
      {scaled, {{"scaleFactor", 2.0}, {"size", {{"width", 2560}, {"height", 1720}}}}},
      {dark, "dark"},
      {focused, nullptr},
  };
  for (const auto& c : cases) {
    webview_->scripts.clear();
    listen(window_event_name(c.event.kind), EventTarget::window("main"));
    // The listen above has already evaluated its registry script; without this the count below
    // would be two.
    webview_->scripts.clear();
    EXPECT_FALSE(hooks_.window_event(window_, c.event));
    ASSERT_EQ(webview_->scripts.size(), 1u) << window_event_name(c.event.kind);
    EXPECT_EQ(delivered_payload(webview_->scripts[0]), c.payload) << window_event_name(c.event.kind);
  }
}

TEST_F(EventWiringTest, WindowEventsReachTheirWindowOnly) {
  listen(names::kEventWindowFocused, EventTarget::window("other"));
  listen(names::kEventWindowFocused, EventTarget::webview("main"));
  listen(names::kEventWindowFocused, EventTarget::app());
  webview_->scripts.clear();
  hooks_.window_event(window_, WindowEvent{WindowEvent::Kind::Focused, {}, {}, 1.0, host::Theme::Light});
  // A matching label is not enough: the second listener names "main" too, but as a web view, and
  // the app target is not reached either.
  EXPECT_TRUE(webview_->scripts.empty());
}

TEST_F(EventWiringTest, CloseRequestCancelledByAWindowListenerAndEmittedEitherWay) {
  const WindowEvent close{WindowEvent::Kind::CloseRequested, {}, {}, 1.0, host::Theme::Light};
  auto any = listen(names::kEventCloseRequested, EventTarget::any());
  webview_->scripts.clear();
  EXPECT_FALSE(hooks_.window_event(window_, close));  // an Any listener does not hold it
  ASSERT_EQ(webview_->scripts.size(), 1u);
  EXPECT_EQ(webview_->scripts[0], delivery_script(names::kEventCloseRequested, "null", std::vector<std::uint32_t>{any}));

  auto window = listen(names::kEventCloseRequested, EventTarget::window("main"));
  webview_->scripts.clear();
  // True means the close is cancelled; the event is still delivered, to both ids in the order they
  // were registered.
  EXPECT_TRUE(hooks_.window_event(window_, close));
  EXPECT_EQ(webview_->scripts.at(0),
            delivery_script(names::kEventCloseRequested, "null", std::vector<std::uint32_t>{any, window}));

  // A new document took the listener with it.
  hooks_.document_created(webview_, {1, 2}, true);
  EXPECT_FALSE(hooks_.window_event(window_, close));
}

TEST_F(EventWiringTest, EarlierHooksKeepRunningAndMayCancelToo) {
  host::WebviewHooks hooks;
  int earlier_calls = 0;
  hooks.window_event = [&](std::shared_ptr<host::Window>, const WindowEvent&) {
    ++earlier_calls;
    return true;
  };
  int replaced = 0;
  hooks.document_created = [&](std::shared_ptr<host::Webview>, const host::DocumentId&, bool) { ++replaced; };
  // Attached last, so that the hooks set above are already there to be wrapped; hooks assigned
  // afterwards would overwrite the wiring.
  attach_event_hooks(hooks, hub_, store_);
  // Nobody listens for the close request here, so true can come only from the earlier hook.
  EXPECT_TRUE(hooks.window_event(window_, WindowEvent{WindowEvent::Kind::CloseRequested, {}, {}, 1.0, host::Theme::Light}));
  hooks.document_created(webview_, {1, 2}, true);
  EXPECT_EQ(earlier_calls, 1);
  EXPECT_EQ(replaced, 1);
}

TEST_F(EventWiringTest, DragEventsWithPathsExceptOver) {
  for (auto name : {names::kEventDragEnter, names::kEventDragOver, names::kEventDragDrop, names::kEventDragLeave})
    listen(name, EventTarget::webview("main"));
  webview_->scripts.clear();
  const std::vector<std::string> paths{"/tmp/a b.txt", "/home/u/\xC3\xA9t\xC3\xA9.png"};
  hooks_.drag(webview_, DragEvent{DragEvent::Kind::Enter, paths, {10.5, 20}});
  // Over has no paths, and its payload must then lack the key altogether instead of carrying an
  // empty list.
  hooks_.drag(webview_, DragEvent{DragEvent::Kind::Over, {}, {11, 21}});
  hooks_.drag(webview_, DragEvent{DragEvent::Kind::Drop, paths, {12, 22}});
  hooks_.drag(webview_, DragEvent{DragEvent::Kind::Leave, {}, {}});
  ASSERT_EQ(webview_->scripts.size(), 4u);
  EXPECT_EQ(delivered_payload(webview_->scripts[0]), (json{{"paths", paths}, {"position", {{"x", 10.5}, {"y", 20.0}}}}));
  const json over = delivered_payload(webview_->scripts[1]);
  EXPECT_FALSE(over.contains("paths"));
  EXPECT_EQ(over, (json{{"position", {{"x", 11.0}, {"y", 21.0}}}}));
  EXPECT_EQ(delivered_payload(webview_->scripts[2])["paths"], json(paths));
  EXPECT_EQ(delivered_payload(webview_->scripts[3]), json(nullptr));
  EXPECT_NE(webview_->scripts[2].find(std::string(names::kEventDragDrop)), std::string::npos);
}

TEST_F(EventWiringTest, DragEventsAddressTheWebviewNotTheWindow) {
  listen(names::kEventDragDrop, EventTarget::window("main"));
  auto pair = listen(names::kEventDragDrop, EventTarget::webview_window("main"));
  webview_->scripts.clear();
  hooks_.drag(webview_, DragEvent{DragEvent::Kind::Drop, {"/x"}, {}});
  ASSERT_EQ(webview_->scripts.size(), 1u);
  // The brackets on both sides of the id show that it stands alone in the list: the window
  // listener was left out.
  EXPECT_NE(webview_->scripts[0].find("}, [" + std::to_string(pair) + "]);"), std::string::npos) << webview_->scripts[0];
}

TEST_F(EventWiringTest, CreationEventsGoToEveryListener) {
  listen(names::kEventWindowCreated, EventTarget::app());
  listen(names::kEventWebviewCreated, EventTarget::window("other"));
  webview_->scripts.clear();
  hooks_.window_created(window_);
  hooks_.webview_created(webview_);
  // Neither target names "main", yet both listeners are reached, with one script for each event.
  ASSERT_EQ(webview_->scripts.size(), 2u);
  EXPECT_EQ(delivered_payload(webview_->scripts[0]), (json{{"label", "main"}}));
  EXPECT_EQ(delivered_payload(webview_->scripts[1]), (json{{"label", "main"}}));
}

TEST_F(EventWiringTest, EndedDocumentsFreeTheirParkedChannelData) {
  const host::PageDocument child{"main", {5, 50}};
  store_->park(top_, JsonText{"[1]"});
  store_->park(child, JsonText{"[2]"});
  // With this entry three are parked. The child's goes first and leaves 2, frame 6 adds one and
  // loses it again, and the new top document takes the first entry and leaves 1.
  store_->park({"side", {1, 9}}, JsonText{"[3]"});
  // The child frame moves on: only its own data goes.
  hooks_.document_created(webview_, {5, 51}, false);
  EXPECT_EQ(store_->pending(), 2u);
  store_->park({"main", {6, 60}}, JsonText{"[4]"});
  hooks_.frame_removed(webview_, 6);
  EXPECT_EQ(store_->pending(), 2u);
  // A new top document ends every document of the web view.
  hooks_.document_created(webview_, {1, 2}, true);
  EXPECT_EQ(store_->pending(), 1u);
  // A fresh object with the label "side" is enough, as the parked data is found by label and not
  // by object.
  hooks_.webview_destroyed(std::make_shared<RecordingWebview>("side"));
  EXPECT_EQ(store_->pending(), 0u);
}

}  // namespace
}  // namespace ordavin::bridge
