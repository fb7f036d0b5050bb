#pragma once
// Connects events and channels to what the platform layer reports: the built-in window, drag and
// creation events, the close request, and the end of a document or a web view.
#include <memory>

#include <nlohmann/json.hpp>

#include "bridge/channels.hpp"
#include "bridge/events.hpp"
#include "host/hooks.hpp"

namespace ordavin::bridge {

// Payloads of the built-in events (physical pixels).
[[nodiscard]] nlohmann::json window_event_payload(const host::WindowEvent& event);
[[nodiscard]] nlohmann::json drag_event_payload(const host::DragEvent& event);
[[nodiscard]] std::string_view window_event_name(host::WindowEvent::Kind kind);
[[nodiscard]] std::string_view drag_event_name(host::DragEvent::Kind kind);

// Adds the event and channel handling to `hooks`. A hook that is already set keeps running,
// first; for a close request either side may cancel.
//
// - window events go to listeners as Any, or as Window / WebviewWindow of the window's label;
//   a close request is cancelled when a page listens for it as Window / WebviewWindow of that
//   label, and the event is emitted either way;
// - drag events go to Any, or Webview / WebviewWindow of the web view's label;
// - window-created and webview-created go to every listener;
// - a document that ended (its frame has a new one, or is gone) or a gone web view drops the
//   page-listener records and frees the channel data of those documents.
void attach_event_hooks(host::WebviewHooks& hooks, std::shared_ptr<EventHub> hub, std::shared_ptr<ChannelStore> store);

}  // namespace ordavin::bridge
