#pragma once
// Host-page events: names, targets, the listener records of pages and of the host, and delivery.
//
// A page listens through the event commands; the host writes the page's listener registry with
// an evaluated script and keeps its own record of (web view, event, target, id). An emission
// collects the ids to call under the lock and hands one delivery script per web view to the
// page's event dispatch function after the lock is released.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/args.hpp"
#include "host/webview.hpp"
#include "support/result.hpp"

namespace ordavin::bridge {

using host::PageDocument;

// Why an event command's `event` argument was refused (argument error reason).
inline constexpr std::string_view kEventNameError =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Every character Unicode-alphanumeric or one of - / : _ ; the empty name passes. Malformed
// UTF-8 fails.
[[nodiscard]] bool is_valid_event_name(std::string_view name);

// The refusal of a host-side emission whose name breaks the rule.
[[nodiscard]] std::string host_event_name_refusal(std::string_view name);

// Who an event is for, or who a listener listens as.
struct EventTarget {
  enum class Kind { Any, AnyLabel, App, Window, Webview, WebviewWindow };
  Kind kind = Kind::Any;
  std::string label;  // AnyLabel, Window, Webview and WebviewWindow only

  static EventTarget any() { return {}; }
  static EventTarget app() { return {Kind::App, {}}; }
  static EventTarget any_label(std::string l) { return {Kind::AnyLabel, std::move(l)}; }
  static EventTarget window(std::string l) { return {Kind::Window, std::move(l)}; }
  static EventTarget webview(std::string l) { return {Kind::Webview, std::move(l)}; }
  static EventTarget webview_window(std::string l) { return {Kind::WebviewWindow, std::move(l)}; }

  bool operator==(const EventTarget&) const = default;
};

[[nodiscard]] bool kind_has_label(EventTarget::Kind kind);

// Decoders of command arguments. Their messages are the reason part of the argument error.
[[nodiscard]] Result<EventTarget> decode_event_target(const nlohmann::json& value);
[[nodiscard]] Result<std::string> decode_event_name(const nlohmann::json& value);
[[nodiscard]] nlohmann::json to_json(const EventTarget& target);

// A command argument holding an event name that satisfies the rule.
struct EventName {
  std::string value;
};

template <>
struct ArgDecoder<EventTarget> {
  static Result<EventTarget> decode(const nlohmann::json& v) { return decode_event_target(v); }
};

template <>
struct ArgDecoder<EventName> {
  static Result<EventName> decode(const nlohmann::json& v) {
    auto name = decode_event_name(v);
    if (!name) return name.error();
    return EventName{std::move(name).value()};
  }
};

// Which listeners an emission reaches besides those registered with target Any. An empty filter
// reaches every listener.
using TargetFilter = std::function<bool(const EventTarget& listener)>;

// The filter of an emission addressed to `target`: none for Any; for AnyLabel L the windows, web
// views and pairs labelled L; otherwise equality.
[[nodiscard]] TargetFilter filter_for(const EventTarget& target);
// Window events: Window or WebviewWindow with the window's label.
[[nodiscard]] TargetFilter window_event_filter(std::string window_label);
// Drag events: Webview or WebviewWindow with the web view's label.
[[nodiscard]] TargetFilter webview_event_filter(std::string webview_label);
// Whether an emission with `filter` reaches a listener registered with `listener`.
[[nodiscard]] bool reaches(const EventTarget& listener, const TargetFilter& filter);

// The script that records one page listener in the page's listener registry.
[[nodiscard]] std::string listen_script(std::string_view event, const EventTarget& target, std::uint32_t id,
                                        std::uint32_t handler);
// The script that calls the page's event dispatch function for one emission; `payload_json` is
// the payload's JSON text.
[[nodiscard]] std::string delivery_script(std::string_view event, std::string_view payload_json,
                                          std::span<const std::uint32_t> ids);

// What a host listener receives.
struct HostEvent {
  std::string_view name;
  std::string_view payload;  // JSON text
  std::uint32_t id;          // the listener's id
};
using HostHandler = std::function<void(const HostEvent&)>;

// Scripts are handed to web views from the UI thread: a worker never holds a web view, so the
// last reference to one is never dropped off that thread.
class EventHub {
 public:
  // `post_to_ui` runs a task on the UI thread; empty runs it at once (tests).
  explicit EventHub(host::PostToUi post_to_ui = {}) : post_to_ui_(std::move(post_to_ui)) {}
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;

  // The next listener id; one counter for page and host listeners, never reused in a run.
  std::uint32_t next_listener_id() { return next_id_.fetch_add(1, std::memory_order_relaxed); }

  // A document of `webview` listens: writes that document's registry, then records the
  // listener for it. A listener whose document is not (or no longer) current is not recorded:
  // its registry went with it. A caller whose document is unknown cannot listen. `event` must
  // already satisfy the name rule.
  Result<std::uint32_t> listen(std::weak_ptr<host::Webview> webview, const std::optional<PageDocument>& caller,
                               const std::string& event, const EventTarget& target, std::uint32_t handler);
  // Forgets a page listener of that web view. Nothing is evaluated in the page.
  void unlisten(std::string_view webview_label, std::string_view event, std::uint32_t id);

  // Emission to every listener, to a target, or with a filter. Refused for a bad name.
  Status emit(std::string_view event, const nlohmann::json& payload);
  Status emit_to(const EventTarget& target, std::string_view event, const nlohmann::json& payload);
  Status emit_filter(std::string_view event, const nlohmann::json& payload, const TargetFilter& filter);

  // Host listeners: same target and id model; the handler runs on the emitting thread.
  std::uint32_t listen_host(std::string event, EventTarget target, HostHandler handler);
  void unlisten_host(std::uint32_t id);

  // Whether a page listens for the close request as Window or WebviewWindow `window_label`.
  [[nodiscard]] bool holds_close_request(std::string_view window_label) const;

  // A frame of a web view has a new document, a frame is gone, or the whole web view: the
  // listeners of every document that ended went with it, so their records are dropped.
  void document_created(std::string_view webview_label, const host::DocumentId& created, bool main_frame);
  void frame_removed(std::string_view webview_label, std::uint64_t frame);
  void webview_destroyed(std::string_view webview_label);

  // Ids recorded for the listeners of `event` of a web view's documents, ascending (inspection
  // and tests).
  [[nodiscard]] std::vector<std::uint32_t> page_listener_ids(std::string_view webview_label,
                                                             std::string_view event) const;

 private:
  struct PageRecord {
    std::weak_ptr<host::Webview> webview;
    std::map<std::string, std::map<std::uint32_t, EventTarget>, std::less<>> events;
  };
  struct HostListener {
    std::string event;
    EventTarget target;
    std::shared_ptr<const HostHandler> handler;
  };

  struct Delivery {
    std::weak_ptr<host::Webview> webview;
    host::DocumentId document;
    std::string script;
  };

  void deliver(std::string_view event, const std::string& payload, const TargetFilter& filter);
  void hand_over(std::vector<Delivery> scripts) const;
  [[nodiscard]] bool is_current(const PageDocument& page) const;  // pages_mutex_ held
  void drop_pages_if(const std::function<bool(const PageDocument&)>& ended);  // pages_mutex_ held

  host::PostToUi post_to_ui_;

  std::atomic<std::uint32_t> next_id_{1};

  mutable std::mutex pages_mutex_;
  std::map<PageDocument, PageRecord> pages_;
  // The current document of every frame, per web view, as the platform reported them.
  std::map<std::string, std::map<std::uint64_t, std::uint64_t>, std::less<>> current_;

  mutable std::mutex host_mutex_;
  std::map<std::uint32_t, HostListener> host_listeners_;
};

}  // namespace ordavin::bridge
