// The harness with small hooks in place of the page bridge, for end-to-end tests of the seams the
// GTK host offers: initialisation scripts, the command endpoint scheme, frame messages with their
// frame's URL and answers into that frame, document replacement, file drags and window events.
//
// Hooks:
//   init scripts   two scripts that record their order in window.__seamOrder
//   ipc://localhost/echo     answers from a worker thread with the request as JSON
//   ipc://localhost/silent   drops its responder without answering
//   ipc://localhost/record   answers with everything recorded so far
//   frame messages           answered into the sending frame: window.__seamReply(record)
// The context menu the user would see is reported as its list of actions, and the find
// controller's answers as they come.
// With ORDAVIN_PROBE_DRAG_FILE set, a small window at the top-left corner of the screen is a drag
// source offering that file.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "gtk/harness/harness.hpp"
#include "gtk/ui/webview.hpp"

namespace {

using nlohmann::json;
using namespace ordavin;

struct Record {
  std::mutex mutex;
  json events = json::array();
  // Also reported on stderr ("probe: " and the JSON), for tests that have no page to ask.
  void add(json event) {
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "probe: %s\n", event.dump().c_str());
    std::fflush(stderr);
    events.push_back(std::move(event));
  }
  std::string dump() {
    std::lock_guard lock(mutex);
    return events.dump();
  }
};

Record g_record;

host::HttpResponse json_response(const std::string& text) {
  host::HttpResponse response;
  response.status = 200;
  response.headers = {{"Content-Type", "application/json"}, {"Access-Control-Allow-Origin", "*"}};
  response.body = text;
  return response;
}

const char* drag_kind(host::DragEvent::Kind kind) {
  switch (kind) {
    case host::DragEvent::Kind::Enter: return "enter";
    case host::DragEvent::Kind::Over: return "over";
    case host::DragEvent::Kind::Drop: return "drop";
    case host::DragEvent::Kind::Leave: return "leave";
  }
  return "?";
}

const char* window_kind(host::WindowEvent::Kind kind) {
  switch (kind) {
    case host::WindowEvent::Kind::Resized: return "resized";
    case host::WindowEvent::Kind::Moved: return "moved";
    case host::WindowEvent::Kind::CloseRequested: return "close-requested";
    case host::WindowEvent::Kind::Destroyed: return "destroyed";
    case host::WindowEvent::Kind::Focused: return "focused";
    case host::WindowEvent::Kind::Blurred: return "blurred";
    case host::WindowEvent::Kind::ScaleChanged: return "scale-changed";
    case host::WindowEvent::Kind::ThemeChanged: return "theme-changed";
  }
  return "?";
}

Result<host::WebviewHooks> probe_hooks(app::HostEnvironment& environment) {
  host::WebviewHooks hooks;
  host::Runtime* runtime = &environment.runtime;
  hooks.init_scripts = [](const std::string& window_label, const std::string& webview_label, bool https)
      -> Result<std::vector<host::InitScript>> {
    json labels = {{"window", window_label}, {"webview", webview_label}, {"https", https}};
    return std::vector<host::InitScript>{
        {"window.__seamOrder = ['first:' + typeof window.ipc]; window.__seamLabels = " + labels.dump() + ";", false},
        {"window.__seamOrder.push('second');", true},
    };
  };
  hooks.ipc_request = [](std::shared_ptr<host::Webview> webview, host::HttpRequest request, host::Responder respond) {
    std::string path = request.url.substr(0, request.url.find('?'));
    if (path.ends_with("/silent")) return;  // the responder dies unanswered
    if (path.ends_with("/record")) {
      respond(json_response(g_record.dump()));
      return;
    }
    json headers = json::object();
    for (const auto& [name, value] : request.headers) headers[name] = value;
    json echo = {{"method", request.method},
                 {"url", request.url},
                 {"headers", headers},
                 {"body", std::string(request.body.begin(), request.body.end())},
                 {"webview", webview->label()},
                 {"window", webview->window_label()},
                 {"webviewUrl", webview->url()}};
    // Answered later, from another thread, as asynchronous commands do.
    std::thread([respond, text = echo.dump()] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      respond(json_response(text));
    }).detach();
  };
  hooks.frame_message = [runtime](std::shared_ptr<host::Webview>, host::FrameMessage message) {
    json entry = {{"type", "message"}, {"body", message.body}, {"origin", message.origin}};
    g_record.add(entry);
    // Answered as asynchronous commands are: made on a worker, queued once to the UI thread, and
    // evaluated there in the frame that sent it.
    std::thread([runtime, reply = message.reply, text = entry.dump()] {
      runtime->post([reply, text] { reply("window.__seamReply && window.__seamReply(" + text + ");"); });
    }).detach();
  };
  hooks.document_created = [](std::shared_ptr<host::Webview>, const host::DocumentId& document,
                               bool main_frame) {
    if (main_frame) g_record.add({{"type", "document"}, {"frame", document.frame}, {"serial", document.serial}});
  };
  hooks.drag = [](std::shared_ptr<host::Webview>, host::DragEvent event) {
    g_record.add({{"type", "drag"}, {"kind", drag_kind(event.kind)}, {"paths", event.paths},
                  {"x", event.position.x}, {"y", event.position.y}});
  };
  hooks.window_event = [](std::shared_ptr<host::Window> window, const host::WindowEvent& event) {
    json entry = {{"type", "window"}, {"kind", window_kind(event.kind)}, {"label", window->label()}};
    if (event.kind == host::WindowEvent::Kind::Resized) entry["size"] = {event.size.width, event.size.height};
    g_record.add(entry);
    return false;
  };
  hooks.window_created = [runtime](std::shared_ptr<host::Window> window) {
    g_record.add({{"type", "window-created"}, {"label", window->label()}, {"title", window->title()},
                  {"windows", runtime->windows().size()}});
  };
  hooks.webview_created = [](std::shared_ptr<host::Webview> webview) {
    g_record.add({{"type", "webview-created"}, {"label", webview->label()}, {"origin", webview->window_origin()}});
  };
  hooks.webview_destroyed = [](std::shared_ptr<host::Webview> webview) {
    g_record.add({{"type", "webview-destroyed"}, {"label", webview->label()}});
  };
  return hooks;
}

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer uri) {
  gchar* uris[] = {static_cast<gchar*>(uri), nullptr};
  gtk_selection_data_set_uris(data, uris);
}

void open_drag_source(const char* file) {
  gchar* uri = g_filename_to_uri(file, nullptr, nullptr);
  if (uri == nullptr) return;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 150, 100);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), uri);
  gtk_widget_show_all(window);
}

// Connected after the host's own handler: sees the menu as the user would.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  json actions = json::array();
  for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
    auto action = webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(item->data));
    GEnumClass* type = static_cast<GEnumClass*>(g_type_class_ref(WEBKIT_TYPE_CONTEXT_MENU_ACTION));
    GEnumValue* value = g_enum_get_value(type, action);
    actions.push_back(value != nullptr ? value->value_nick : "?");
    g_type_class_unref(type);
  }
  g_record.add({{"type", "context-menu"}, {"actions", actions}});
  return FALSE;
}

// What the find controller reports: the number of matches of a search, or that there are none.
void on_counted_matches(WebKitFindController* finder, guint count, gpointer) {
  g_record.add({{"type", "find-count"}, {"text", webkit_find_controller_get_search_text(finder)}, {"count", count}});
}

void on_failed_to_find(WebKitFindController* finder, gpointer) {
  g_record.add({{"type", "find-failed"}, {"text", webkit_find_controller_get_search_text(finder)}});
}

}  // namespace

int main(int argc, char** argv) {
  gtk::HarnessSetup setup;
  setup.hooks_factory = probe_hooks;
  setup.program_name = "ordavin-seam-probe";
  setup.on_windows_created = [](gtk::GtkHost& app) {
    for (const auto& webview : app.webviews()) {
      auto* view = static_cast<gtk::GtkHostWebview*>(webview.get())->view();
      if (view == nullptr) continue;
      g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
      WebKitFindController* finder = webkit_web_view_get_find_controller(view);
      g_signal_connect(finder, "counted-matches", G_CALLBACK(on_counted_matches), nullptr);
      g_signal_connect(finder, "failed-to-find-text", G_CALLBACK(on_failed_to_find), nullptr);
    }
    if (const char* file = std::getenv("ORDAVIN_PROBE_DRAG_FILE")) open_drag_source(file);
  };
  return gtk::harness_main(argc, argv, setup);
}
