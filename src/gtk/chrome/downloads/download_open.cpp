/*
 * Hands a saved file, or the folder it lies in, to the desktop and tells the caller when that
 * fails. One heap-allocated request carries the URIs and the failure callback through the
 * asynchronous launch, and the completion handler owns it again. Showing a file asks the file
 * manager first and launches the folder only when that reports nothing shown.
 */
#include "gtk/chrome/downloads/download_open.hpp"

#include <gio/gio.h>

#include <memory>
#include <utility>

#include "gtk/protocol/glib_handles.hpp"
#include "gtk/ui/file_manager.hpp"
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

// Takes back the pointer that launch_default released, so the request is freed on success as well
// as on failure.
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

std::unique_ptr<OpenRequest> open_request(const std::string& path, OpenFailed failed) {
  GCharHandle folder(g_path_get_dirname(path.c_str()));
  return std::make_unique<OpenRequest>(OpenRequest{file_uri(path), file_uri(folder.get()), std::move(failed), {}});
}

}  // namespace

std::string file_uri(const std::string& path) {
  // GLib gives null for a relative path, which becomes the empty string.
  GCharHandle uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? std::string(uri.get()) : std::string();
}

void open_saved_file(const std::string& path, OpenFailed failed) {
  launch_default(open_request(path, std::move(failed)), false);
}

void show_saved_file(const std::string& path, OpenFailed failed) {
  // Shared because a lambda that captured a unique_ptr could not be copied into a std::function.
  std::shared_ptr<OpenRequest> request = open_request(path, std::move(failed));
  const std::string uri = request->file_uri;
  show_in_file_manager(uri, [request](bool shown) mutable {
    // No file manager service: the folder's own handler.
    if (!shown) launch_default(std::make_unique<OpenRequest>(std::move(*request)), true);
  });
}

}  // namespace ordavin::gtk
