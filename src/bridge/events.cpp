/*
 * Keeps the listeners of pages and of the host, and delivers emitted events to both. A page's
 * functions stay in the page; the hub records listener ids and targets per document and reaches
 * them by evaluating scripts. An emission checks the name, serialises the payload once, collects
 * matching ids under the lock, hands the scripts over and then runs host handlers on the emitting
 * thread. One mutex guards the page records and the table of current documents, another the host
 * listeners; they are not held together, nor while scripts or handlers run.
 */
#include "bridge/events.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include "bridge/js_value.hpp"
#include "bridge/unicode.hpp"
#include "support/names.hpp"

namespace ordavin::bridge {

using nlohmann::json;

// Each step takes one code point off the front of the name, and malformed UTF-8 ends in a refusal.
// "file:saved-1" passes and "file.saved" fails at the dot. An empty name passes, since the loop
// never runs.
bool is_valid_event_name(std::string_view name) {
  while (!name.empty()) {
    auto cp = unicode::next_code_point(name);
    if (!cp) return false;
    if (*cp == U'-' || *cp == U'/' || *cp == U':' || *cp == U'_') continue;
    if (!unicode::is_alphanumeric(*cp)) return false;
  }
  return true;
}

std::string host_event_name_refusal(std::string_view name) {
  return "only alphanumeric, '-', '/', ':', '_' permitted for event names: " + std::string(name);
}

// Decoding and encoding both ask this, so a label is required and written for the same kinds.
bool kind_has_label(EventTarget::Kind kind) {
  using K = EventTarget::Kind;
  return kind == K::AnyLabel || kind == K::Window || kind == K::Webview || kind == K::WebviewWindow;
}

namespace {

struct KindName {
  EventTarget::Kind kind;
  std::string_view name;
};
// One table serves both directions, so the names accepted from a page are the names sent back to
// it.
constexpr KindName kKindNames[] = {
    {EventTarget::Kind::Any, "Any"},         {EventTarget::Kind::AnyLabel, "AnyLabel"},
    {EventTarget::Kind::App, "App"},         {EventTarget::Kind::Window, "Window"},
    {EventTarget::Kind::Webview, "Webview"}, {EventTarget::Kind::WebviewWindow, "WebviewWindow"},
};

std::string_view kind_name(EventTarget::Kind kind) {
  for (const auto& k : kKindNames)
    if (k.kind == kind) return k.name;
  return "Any";
}

}  // namespace

Result<EventTarget> decode_event_target(const json& value) {
  if (!value.is_object()) return Error{type_mismatch(value, "an event target object")};
  auto kind_it = value.find("kind");
  if (kind_it == value.end()) return Error{"missing field `kind`"};
  if (!kind_it->is_string()) return Error{type_mismatch(*kind_it, "variant identifier")};
  const auto& kind_text = kind_it->get_ref<const std::string&>();
  const KindName* found = nullptr;
  for (const auto& k : kKindNames)
    if (k.name == kind_text) found = &k;
  if (!found) {
    std::string expected;
    // Builds a list such as `Any`, `AnyLabel`, `App`; the separator is left out while the text is
    // still empty.
    for (const auto& k : kKindNames) expected += (expected.empty() ? "`" : ", `") + std::string(k.name) + "`";
    return Error{"unknown variant `" + kind_text + "`, expected one of " + expected};
  }
  EventTarget target{found->kind, {}};
  // A label sent along with Any or App is ignored and stays empty, so two App targets hold the
  // same values when they are compared.
  if (kind_has_label(target.kind)) {
    auto label_it = value.find("label");
    if (label_it == value.end()) return Error{"missing field `label`"};
    if (!label_it->is_string()) return Error{type_mismatch(*label_it, "a string")};
    target.label = label_it->get<std::string>();
  }
  return target;
}

Result<std::string> decode_event_name(const json& value) {
  if (!value.is_string()) return Error{type_mismatch(value, "a string")};
  const auto& name = value.get_ref<const std::string&>();
  if (!is_valid_event_name(name)) return Error{std::string(kEventNameError)};
  return name;
}

json to_json(const EventTarget& target) {
  json out = {{"kind", kind_name(target.kind)}};
  if (kind_has_label(target.kind)) out["label"] = target.label;
  return out;
}

// Turns the target of an emission into a test on listeners. An empty filter, as for Any, lets
// everything through in reaches. AnyLabel with "main" matches Window, Webview and WebviewWindow
// listeners labelled "main".
TargetFilter filter_for(const EventTarget& target) {
  using K = EventTarget::Kind;
  switch (target.kind) {
    case K::Any:
      return {};
    case K::AnyLabel:
      return [label = target.label](const EventTarget& listener) {
        return (listener.kind == K::Window || listener.kind == K::Webview || listener.kind == K::WebviewWindow) &&
               listener.label == label;
      };
    default:
      // The remaining kinds need an exact match: an emission to Window "main" does not pass a
      // WebviewWindow listener of the same label.
      return [target](const EventTarget& listener) { return listener == target; };
  }
}

// WebviewWindow listeners pass both this filter and the web view one, while a plain Webview
// listener does not hear window events.
TargetFilter window_event_filter(std::string window_label) {
  return [label = std::move(window_label)](const EventTarget& listener) {
    using K = EventTarget::Kind;
    return (listener.kind == K::Window || listener.kind == K::WebviewWindow) && listener.label == label;
  };
}

TargetFilter webview_event_filter(std::string webview_label) {
  return [label = std::move(webview_label)](const EventTarget& listener) {
    using K = EventTarget::Kind;
    return (listener.kind == K::Webview || listener.kind == K::WebviewWindow) && listener.label == label;
  };
}

// A listener registered as Any hears events aimed at somebody else too, because the filter is not
// consulted for it.
bool reaches(const EventTarget& listener, const TargetFilter& filter) {
  return listener.kind == EventTarget::Kind::Any || !filter || filter(listener);
}

namespace {

// JSON text of a value the host built itself (labels, numbers): always valid UTF-8.
std::string host_json(const json& value) { return to_json_text(value).value(); }

}  // namespace

// For event "saved", id 7, target Any and handler 12 the script calls dispatch.listen("saved", 7,
// {"kind":"Any"}, 12). In a document without the dispatch function it does nothing.
std::string listen_script(std::string_view event, const EventTarget& target, std::uint32_t id, std::uint32_t handler) {
  // The document's event dispatch function (an own property of its window, defined before any
  // page script ran) makes the registry on the first listen and keeps it; the registry's name on
  // window is never looked up, since a named child frame or element would answer it.
  std::string s;
  s += "(function () {\n";
  s += "  var dispatch = window[" + json_string_literal(names::kListenersFunction) + "];\n";
  s += "  if (typeof dispatch === 'function' && typeof dispatch.listen === 'function') dispatch.listen(";
  s += json_string_literal(event) + ", " + std::to_string(id) + ", " + host_json(to_json(target)) + ", " +
       std::to_string(handler) + ");\n";
  s += "})();";
  return s;
}

// One script serves all the matching listeners of a document, so the payload travels once per
// document. The ids are the second argument, for example [3,7].
std::string delivery_script(std::string_view event, std::string_view payload_json,
                            std::span<const std::uint32_t> ids) {
  std::string s;
  s += "(function () {\n";
  s += "  var dispatch = window[" + json_string_literal(names::kListenersFunction) + "];\n";
  s += "  if (typeof dispatch === 'function') dispatch({ event: " + json_string_literal(event) + ", payload: ";
  s += json_value_expression(payload_json);  // JSON text from to_json_text
  s += " }, " + host_json(json(std::vector<std::uint32_t>(ids.begin(), ids.end()))) + ");\n";
  s += "})();";
  return s;
}

// --- EventHub ------------------------------------------------------------------------------------

bool EventHub::is_current(const PageDocument& page) const {
  // The caller must hold pages_mutex_. A document is current while the serial stored for its frame
  // equals its own: with frame 5 at serial 9, a page with frame 5 and serial 8 has ended.
  auto webview = current_.find(page.webview_label);
  if (webview == current_.end()) return false;
  auto frame = webview->second.find(page.document.frame);
  return frame != webview->second.end() && frame->second == page.document.serial;
}

void EventHub::hand_over(std::vector<Delivery> scripts) const {
  if (scripts.empty()) return;
  // The lambda is mutable because it moves the scripts out, so it can deliver them just once. The
  // web view is locked when the lambda runs, so one destroyed in the meantime is skipped.
  auto run = [scripts = std::move(scripts)]() mutable {
    for (auto& delivery : scripts)
      if (auto webview = delivery.webview.lock()) webview->eval_in(delivery.document, std::move(delivery.script));
  };
  if (post_to_ui_) {
    post_to_ui_(std::move(run));
  } else {
    // Without a poster the scripts run inside this call, which is one reason callers must not hold
    // pages_mutex_ here.
    run();
  }
}

Result<std::uint32_t> EventHub::listen(std::weak_ptr<host::Webview> webview, const std::optional<PageDocument>& caller,
                                       const std::string& event, const EventTarget& target, std::uint32_t handler) {
  if (webview.expired()) return Error{"failed to acquire webview reference"};
  if (!caller) return Error{"the calling document is unknown"};
  const std::uint32_t id = next_listener_id();
  // The script is handed over before the record exists. A delivery that finds the record is
  // therefore handed over after the listen script, not ahead of it.
  hand_over({{webview, caller->document, listen_script(event, target, id, handler)}});

  std::lock_guard lock(pages_mutex_);
  // The document that asked may have ended while the script was on its way; its registry is
  // gone, so a record would only name an id no page knows.
  if (!is_current(*caller)) return id;
  // The currency check and this insertion share one lock, so document_created cannot come between
  // them and leave a record for an ended document.
  auto& record = pages_[*caller];
  record.webview = std::move(webview);
  record.events[event].insert_or_assign(id, target);
  return id;
}

// The caller is known by web view label, not by document, so the documents of that web view are
// searched until one gives up the id. An unknown id changes nothing.
void EventHub::unlisten(std::string_view webview_label, std::string_view event, std::uint32_t id) {
  std::lock_guard lock(pages_mutex_);
  for (auto page = pages_.begin(); page != pages_.end(); ++page) {
    if (page->first.webview_label != webview_label) continue;
    auto listeners = page->second.events.find(event);
    if (listeners == page->second.events.end() || listeners->second.erase(id) == 0) continue;
    // Drops an event's entry with its last listener, so later emissions skip this page at the
    // lookup. The page record itself stays until its document ends.
    if (listeners->second.empty()) page->second.events.erase(listeners);
    return;
  }
}

Status EventHub::emit(std::string_view event, const json& payload) { return emit_filter(event, payload, {}); }

Status EventHub::emit_to(const EventTarget& target, std::string_view event, const json& payload) {
  return emit_filter(event, payload, filter_for(target));
}

// Both checks come before any delivery, so a refused name or an unserialisable payload reaches
// nobody. Success does not mean that anyone was listening.
Status EventHub::emit_filter(std::string_view event, const json& payload, const TargetFilter& filter) {
  if (!is_valid_event_name(event)) return Error{host_event_name_refusal(event)};
  auto text = to_json_text(payload);
  if (!text) return text.error();
  deliver(event, *text, filter);
  return {};
}

void EventHub::deliver(std::string_view event, const std::string& payload, const TargetFilter& filter) {
  // A copy of what delivery needs, so that the lock covers only the search and not script building
  // or evaluation.
  std::vector<std::tuple<std::weak_ptr<host::Webview>, host::DocumentId, std::vector<std::uint32_t>>> pages;
  {
    std::lock_guard lock(pages_mutex_);
    for (auto& [page, record] : pages_) {
      auto listeners = record.events.find(event);
      if (listeners == record.events.end()) continue;
      std::vector<std::uint32_t> ids;
      for (const auto& [id, target] : listeners->second)
        if (reaches(target, filter)) ids.push_back(id);
      // A document without a matching listener gets no script.
      if (!ids.empty()) pages.emplace_back(record.webview, page.document, std::move(ids));
    }
  }
  // Scripts are built after the lock is released; each goes into its own document.
  std::vector<Delivery> scripts;
  for (auto& [webview, document, ids] : pages)
    scripts.push_back({std::move(webview), document, delivery_script(event, payload, ids)});
  hand_over(std::move(scripts));

  // The shared pointers keep a handler alive while it runs, even if it removes itself. Since the
  // lock is released first, handlers may call listen_host and unlisten_host. One removed after
  // this copy was taken still gets this event.
  std::vector<std::pair<std::uint32_t, std::shared_ptr<const HostHandler>>> handlers;
  {
    std::lock_guard lock(host_mutex_);
    for (const auto& [id, listener] : host_listeners_)
      if (listener.event == event && reaches(listener.target, filter)) handlers.emplace_back(id, listener.handler);
  }
  for (const auto& [id, handler] : handlers) (*handler)(HostEvent{event, payload, id});
}

std::uint32_t EventHub::listen_host(std::string event, EventTarget target, HostHandler handler) {
  const std::uint32_t id = next_listener_id();
  std::lock_guard lock(host_mutex_);
  // The handler goes behind a shared pointer so that deliver can copy the pointer under the lock
  // and call it later.
  host_listeners_.insert_or_assign(
      id, HostListener{std::move(event), std::move(target), std::make_shared<const HostHandler>(std::move(handler))});
  return id;
}

void EventHub::unlisten_host(std::uint32_t id) {
  std::lock_guard lock(host_mutex_);
  host_listeners_.erase(id);
}

bool EventHub::holds_close_request(std::string_view window_label) const {
  // Uses the window filter directly instead of reaches, so a listener registered as Any does not
  // hold the window open.
  const auto counts = window_event_filter(std::string(window_label));
  std::lock_guard lock(pages_mutex_);
  // Pages of other web views count as well: a page in "tools" that listens as Window "main" holds
  // the close of "main".
  for (const auto& [page, record] : pages_) {
    auto listeners = record.events.find(names::kEventCloseRequested);
    if (listeners == record.events.end()) continue;
    for (const auto& [id, target] : listeners->second)
      if (counts(target)) return true;
  }
  return false;
}

// The caller must hold pages_mutex_. This removes listener records only; the callers update
// current_ themselves.
void EventHub::drop_pages_if(const std::function<bool(const PageDocument&)>& ended) {
  std::erase_if(pages_, [&](const auto& page) { return ended(page.first); });
}

void EventHub::document_created(std::string_view webview_label, const host::DocumentId& created, bool main_frame) {
  std::lock_guard lock(pages_mutex_);
  drop_pages_if([&](const PageDocument& page) {
    return page.webview_label == webview_label && host::ended_by(page.document, created, main_frame);
  });
  // A new main-frame document replaces the whole page, so the other frames are forgotten. From
  // frames 1 at serial 10 and 2 at 11, a main document in frame 1 with serial 12 leaves just 1 at
  // 12; a child document in frame 2 with serial 12 leaves 1 at 10 and 2 at 12.
  auto& frames = current_[std::string(webview_label)];
  if (main_frame) frames.clear();
  frames.insert_or_assign(created.frame, created.serial);
}

void EventHub::frame_removed(std::string_view webview_label, std::uint64_t frame) {
  std::lock_guard lock(pages_mutex_);
  drop_pages_if([&](const PageDocument& page) {
    return page.webview_label == webview_label && page.document.frame == frame;
  });
  // Looked up with find, since indexing would create an empty entry for an unknown web view.
  if (auto frames = current_.find(webview_label); frames != current_.end()) frames->second.erase(frame);
}

void EventHub::webview_destroyed(std::string_view webview_label) {
  std::lock_guard lock(pages_mutex_);
  drop_pages_if([&](const PageDocument& page) { return page.webview_label == webview_label; });
  // Removes the label's whole entry, after which is_current is false for its documents.
  if (auto frames = current_.find(webview_label); frames != current_.end()) current_.erase(frames);
}

std::vector<std::uint32_t> EventHub::page_listener_ids(std::string_view webview_label, std::string_view event) const {
  std::vector<std::uint32_t> ids;
  std::lock_guard lock(pages_mutex_);
  for (const auto& [page, record] : pages_) {
    if (page.webview_label != webview_label) continue;
    auto listeners = record.events.find(event);
    if (listeners == record.events.end()) continue;
    for (const auto& [id, target] : listeners->second) ids.push_back(id);
  }
  // Ids are gathered from several documents, so sorting gives the caller an order that does not
  // depend on how the records are stored.
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace ordavin::bridge
