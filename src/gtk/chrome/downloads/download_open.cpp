#include "gtk/chrome/downloads/download_open.hpp"

#include <gio/gio.h>

#include <memory>
#include <utility>

#include "gtk/protocol/glib_handles.hpp"
#include "gtk/ui/ui_thread.hpp"
#include "support/log.hpp"

namespace ordavin::gtk {
namespace {

constexpr std::string_view kLogTarget = "ordavin::host::downloads";

// What the user asked to open, and whom to tell when it cannot be opened.
struct OpenRequest {
  std::string file_uri;
  std::string folder_uri;
  OpenFailed failed;
  std::string target;  // the one handed to the desktop
};

void on_launched(GObject*, GAsyncResult* result, OpenRequest* data) {
  std::unique_ptr<OpenRequest> request(data);
  GErrorHandle error;
  if (g_app_info_launch_default_for_uri_finish(result, out(error))) return;
  const std::string why = error ? error->message : "unknown error";
  log::warn(kLogTarget, "cannot open " + request->target + ": " + why);
  if (request->failed) guarded("telling that a download cannot be opened", [&] { request->failed(why); });
}

// The file itself, or its folder, with the desktop's default handler.
void launch_default(std::unique_ptr<OpenRequest> request, bool folder) {
  request->target = folder ? request->folder_uri : request->file_uri;
  const std::string target = request->target;
  g_app_info_launch_default_for_uri_async(target.c_str(), nullptr, nullptr, callback<on_launched>(),
                                          request.release());
}

void on_show_items(GObject* source, GAsyncResult* result, OpenRequest* data) {
  std::unique_ptr<OpenRequest> request(data);
  GVariantHandle reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
  if (reply) return;
  launch_default(std::move(request), true);  // no file manager service: the folder's own handler
}

void on_session_bus(GObject*, GAsyncResult* result, OpenRequest* data) {
  std::unique_ptr<OpenRequest> request(data);
  auto bus = adopt(g_bus_get_finish(result, nullptr));
  if (!bus) {
    launch_default(std::move(request), true);
    return;
  }
  const gchar* uris[] = {request->file_uri.c_str(), nullptr};
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, callback<on_show_items>(), request.release());
}

std::unique_ptr<OpenRequest> open_request(const std::string& path, OpenFailed failed) {
  GCharHandle folder(g_path_get_dirname(path.c_str()));
  return std::make_unique<OpenRequest>(OpenRequest{file_uri(path), file_uri(folder.get()), std::move(failed), {}});
}

}  // namespace

std::string file_uri(const std::string& path) {
  GCharHandle uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? std::string(uri.get()) : std::string();
}

void open_saved_file(const std::string& path, OpenFailed failed) {
  launch_default(open_request(path, std::move(failed)), false);
}

void show_saved_file(const std::string& path, OpenFailed failed) {
  auto request = open_request(path, std::move(failed));
  // Only on a session that has a bus: connecting would otherwise start one of its own.
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
    launch_default(std::move(request), true);
    return;
  }
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, callback<on_session_bus>(), request.release());
}

}  // namespace ordavin::gtk
