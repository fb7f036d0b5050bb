/*
 * Hooks the event hub and the channel store into the callbacks of the platform layer. Window, drag
 * and creation reports are turned into a name and a JSON payload and emitted through the hub, with
 * a filter built from the label where the event belongs to one window or web view. Document, frame
 * and web view endings go to both the hub and the store, since each keeps its own data per
 * document. Hooks that were set before run first.
 */
#include "bridge/event_wiring.hpp"

#include <utility>

#include "bridge/geometry_json.hpp"
#include "support/names.hpp"
#include "support/text.hpp"

namespace ordavin::bridge {

using nlohmann::json;
using host::DragEvent;
using host::WindowEvent;

namespace {

// File names are bytes; a name that is not UTF-8 still reaches the page, with U+FFFD in place of
// what cannot be shown.
json paths_json(const std::vector<std::string>& paths) {
  // Starts as an array because a default json value is null, and an empty path list must reach the
  // page as [].
  json out = json::array();
  for (const auto& path : paths) out.push_back(utf8_lossy(path));
  return out;
}

// Runs `first` (if set) and then `second` with the same arguments.
template <class... Args, class Then>
std::function<void(Args...)> chain(std::function<void(Args...)> first, Then second) {
  // With no earlier hook the new one is installed directly, which also avoids calling an empty
  // std::function.
  if (!first) return second;
  // The arguments are passed on as they stand, not moved, so the first hook cannot empty what the
  // second one receives.
  return [first = std::move(first), second = std::move(second)](Args... args) {
    first(args...);
    second(args...);
  };
}

}  // namespace

std::string_view window_event_name(WindowEvent::Kind kind) {
  switch (kind) {
    case WindowEvent::Kind::Resized: return names::kEventWindowResized;
    case WindowEvent::Kind::Moved: return names::kEventWindowMoved;
    case WindowEvent::Kind::CloseRequested: return names::kEventCloseRequested;
    case WindowEvent::Kind::Destroyed: return names::kEventWindowDestroyed;
    case WindowEvent::Kind::Focused: return names::kEventWindowFocused;
    case WindowEvent::Kind::Blurred: return names::kEventWindowBlurred;
    case WindowEvent::Kind::ScaleChanged: return names::kEventScaleChanged;
    case WindowEvent::Kind::ThemeChanged: return names::kEventThemeChanged;
  }
  // Reached only for a value outside the enumerators. The switch has no default, so compilers can
  // warn when a new kind is left out.
  return names::kEventWindowResized;
}

std::string_view drag_event_name(DragEvent::Kind kind) {
  switch (kind) {
    case DragEvent::Kind::Enter: return names::kEventDragEnter;
    case DragEvent::Kind::Over: return names::kEventDragOver;
    case DragEvent::Kind::Drop: return names::kEventDragDrop;
    case DragEvent::Kind::Leave: return names::kEventDragLeave;
  }
  return names::kEventDragLeave;
}

// The payload shape depends on the kind: a size, a position, an object with both scale factor and
// size, a theme string, or JSON null for kinds that carry no data.
json window_event_payload(const WindowEvent& event) {
  switch (event.kind) {
    case WindowEvent::Kind::Resized:
      return size_json(event.size);
    case WindowEvent::Kind::Moved:
      return position_json(event.position);
    case WindowEvent::Kind::ScaleChanged:
      // A braced list of pairs that each start with a string becomes a JSON object, not an array.
      return {{"scaleFactor", event.scale_factor}, {"size", size_json(event.size)}};
    case WindowEvent::Kind::ThemeChanged:
      return event.theme == host::Theme::Dark ? "dark" : "light";
    case WindowEvent::Kind::CloseRequested:
    case WindowEvent::Kind::Destroyed:
    case WindowEvent::Kind::Focused:
    case WindowEvent::Kind::Blurred:
      return nullptr;
  }
  return nullptr;
}

// Enter and Drop carry the paths, while Over carries just the position. Leave has neither, so its
// payload is null.
json drag_event_payload(const DragEvent& event) {
  switch (event.kind) {
    case DragEvent::Kind::Enter:
    case DragEvent::Kind::Drop:
      return {{"paths", paths_json(event.paths)}, {"position", position_json(event.position)}};
    case DragEvent::Kind::Over:
      return {{"position", position_json(event.position)}};  // no `paths` member at all
    case DragEvent::Kind::Leave:
      return nullptr;
  }
  return nullptr;
}

// The lambdas hold shared pointers, so the hub and the store live at least as long as the hooks.
// Call it once per hooks object: a second call would chain onto the first and emit the events
// twice.
void attach_event_hooks(host::WebviewHooks& hooks, std::shared_ptr<EventHub> hub, std::shared_ptr<ChannelStore> store) {
  // Built-in names satisfy the rule, so these emissions cannot be refused.
  hooks.window_event = [previous = std::move(hooks.window_event), hub](std::shared_ptr<host::Window> window,
                                                                        const WindowEvent& event) {
    // This hook returns a value, so it cannot use chain. Without an earlier hook the answer starts
    // as false.
    bool cancel = previous ? previous(window, event) : false;
    if (!window) return cancel;
    const std::string& label = window->label();
    // Cancel is only ever raised to true, so an earlier hook's refusal stands. The hub is asked
    // before the event is emitted, so a listener removed in response to this event still counts.
    if (event.kind == WindowEvent::Kind::CloseRequested && hub->holds_close_request(label)) cancel = true;
    (void)hub->emit_filter(window_event_name(event.kind), window_event_payload(event), window_event_filter(label));
    return cancel;
  };

  hooks.drag = chain(
      std::move(hooks.drag), [hub](std::shared_ptr<host::Webview> webview, DragEvent event) {
        if (!webview) return;
        (void)hub->emit_filter(drag_event_name(event.kind), drag_event_payload(event),
                               webview_event_filter(webview->label()));
      });

  hooks.window_created = chain(
      std::move(hooks.window_created), [hub](std::shared_ptr<host::Window> window) {
        // Emitted without a filter; the label in the payload is how a listener tells which window
        // was created.
        if (window) (void)hub->emit(names::kEventWindowCreated, json{{"label", window->label()}});
      });
  hooks.webview_created = chain(
      std::move(hooks.webview_created), [hub](std::shared_ptr<host::Webview> webview) {
        if (webview) (void)hub->emit(names::kEventWebviewCreated, json{{"label", webview->label()}});
      });

  // Besides dropping old records, this tells the hub which document is now current in the frame.
  // EventHub::listen keeps no record for a document the hub has not been told about.
  hooks.document_created = chain(std::move(hooks.document_created),
                                 [hub, store](std::shared_ptr<host::Webview> webview, const host::DocumentId& created,
                                              bool main_frame) {
                                   if (!webview) return;
                                   hub->document_created(webview->label(), created, main_frame);
                                   store->document_created(webview->label(), created, main_frame);
                                 });
  hooks.frame_removed = chain(std::move(hooks.frame_removed),
                              [hub, store](std::shared_ptr<host::Webview> webview, std::uint64_t frame) {
                                if (!webview) return;
                                hub->frame_removed(webview->label(), frame);
                                store->frame_removed(webview->label(), frame);
                              });
  // Afterwards the hub has no current documents under this label, so a late listen call from the
  // old page leaves no record. A new web view with the same label starts afresh with its first
  // document.
  hooks.webview_destroyed = chain(
      std::move(hooks.webview_destroyed), [hub, store](std::shared_ptr<host::Webview> webview) {
        if (!webview) return;
        hub->webview_destroyed(webview->label());
        store->drop_webview(webview->label());
      });
}

}  // namespace ordavin::bridge
