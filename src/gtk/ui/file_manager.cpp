/*
 * Asks the desktop's file manager over D-Bus to show a URI, as a chain of asynchronous GIO calls:
 * get the session bus, call ShowItems, read the reply. One heap-allocated request travels along as
 * callback data, and each step either hands it on or ends in finish. The waiting form drives the
 * same chain on a private main context.
 */
#include "gtk/ui/file_manager.hpp"

#include <gio/gio.h>

#include <memory>
#include <utility>

#include "gtk/protocol/callbacks.hpp"
#include "gtk/protocol/glib_handles.hpp"

namespace ordavin::gtk {
namespace {

// Ten seconds, for the ShowItems call alone; getting the bus is not covered.
constexpr int kTimeoutMs = 10000;

struct ShowRequest {
  std::string uri;
  std::function<void(bool)> done;
};

void finish(std::unique_ptr<ShowRequest> request, bool shown) {
  if (request->done) guarded("telling whether the file manager showed a file", [&] { request->done(shown); });
}

void on_shown(GObject* source, GAsyncResult* result, ShowRequest* data) {
  std::unique_ptr<ShowRequest> request(data);
  // An error or timeout gives null; any reply counts as shown.
  GVariantHandle reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
  finish(std::move(request), reply != nullptr);
}

void on_session_bus(GObject*, GAsyncResult* result, ShowRequest* data) {
  std::unique_ptr<ShowRequest> request(data);
  auto bus = adopt(g_bus_get_finish(result, nullptr));
  if (!bus) {
    finish(std::move(request), false);
    return;
  }
  // The null ends the list for `^as`, which copies the strings, so a local array will do.
  const gchar* uris[] = {request->uri.c_str(), nullptr};
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, callback<on_shown>(), request.release());
}

}  // namespace

void show_in_file_manager(const std::string& uri, std::function<void(bool shown)> done) {
  auto request = std::make_unique<ShowRequest>(ShowRequest{uri, std::move(done)});
  // Without a bus, `done` runs before this function returns.
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
    finish(std::move(request), false);
    return;
  }
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, callback<on_session_bus>(), request.release());
}

bool show_in_file_manager_and_wait(const std::string& uri) {
  // A main context of this call's own, so the answer never waits for (or runs in) the UI loop.
  GMainContext* context = g_main_context_new();
  // Pushed before the first GIO call and kept until the answer, since each call delivers its
  // callback to the context that was the default when it started.
  g_main_context_push_thread_default(context);
  bool answered = false;
  bool shown = false;
  show_in_file_manager(uri, [&](bool result) {
    shown = result;
    answered = true;
  });
  while (!answered) g_main_context_iteration(context, TRUE);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return shown;
}

}  // namespace ordavin::gtk
