#pragma once
// The GTK application: the event loop, the browser context shared by every web view, and the
// registry of live windows and web views (the portable side's Runtime).
#include <webkit2/webkit2.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/host.hpp"
#include "bridge/request_budget.hpp"
#include "gtk/chrome/error_page.hpp"
#include "gtk/protocol/callbacks.hpp"
#include "gtk/protocol/frame_messages.hpp"
#include "gtk/protocol/glib_handles.hpp"

namespace ordavin::gtk {

class GtkHostWindow;
class GtkHostWebview;
class SandboxCheck;
class SingleInstance;

class GtkHost final : public host::Runtime {
 public:
  // `profile_name` names the browser profile's folders under the user's data and cache folders.
  explicit GtkHost(app::Host& host, std::string profile_name = "ordavin");
  ~GtkHost() override;
  GtkHost(const GtkHost&) = delete;
  GtkHost& operator=(const GtkHost&) = delete;

  // Builds the application, opens the display, and runs the event loop: the windows of the
  // manifest are created once the loop is running. Returns the exit status once the last window
  // is gone (0) or exit() was called. A failed build returns its error (the caller reports it
  // as a failed run); a failure to create the windows is raised as the fatal error
  // "Failed to setup app: ...".
  Result<int> run();

  // Stops the loop; run() then returns `code`. UI thread.
  void exit(int code);

  [[nodiscard]] app::Host& host() const { return host_; }
  [[nodiscard]] WebKitWebContext* web_context() const { return web_context_.get(); }
  [[nodiscard]] std::span<const std::uint8_t> document_secret() const { return document_secret_; }
  // What the command endpoint's request bodies may hold, all web views of the host together.
  [[nodiscard]] bridge::RequestBudget& request_budget() { return request_budget_; }

  // One process per user and profile (single_instance.hpp): a later launch hands over to this
  // one, which brings its windows forward. The program sets it; the test tools, which run side
  // by side, leave it off.
  bool single_instance = false;

  // Called on the UI thread once the windows of the manifest exist.
  std::function<void(GtkHost&)> on_windows_created;
  // Called on the UI thread each time a load of a web view's main frame finished.
  std::function<void(GtkHostWebview&)> on_load_finished;
  // How long a main-frame load may go without progress, and how often a failed one is retried
  // (tests shorten them). Set before run().
  LoadTimes load_times;

  // The GTK web view object behind a WebKitWebView, if it is one of ours.
  [[nodiscard]] std::shared_ptr<GtkHostWebview> find_webview(WebKitWebView* view) const;

  // Runtime
  void post(std::function<void()> task) override;
  [[nodiscard]] std::vector<std::shared_ptr<host::Window>> windows() const override;
  [[nodiscard]] std::vector<std::shared_ptr<host::Webview>> webviews() const override;
  [[nodiscard]] std::shared_ptr<host::Window> window(const std::string& label) const override;
  [[nodiscard]] std::shared_ptr<host::Webview> webview(const std::string& label) const override;
  void destroy_window(const std::string& label) override;

  // Bookkeeping for the window and web view objects.
  void add_window(std::shared_ptr<GtkHostWindow> window);
  void remove_window(const GtkHostWindow* window);
  void add_webview(std::shared_ptr<GtkHostWebview> webview);
  void remove_webview(const GtkHostWebview* webview);

 private:
  Status create_web_context();
  // The local origin's answer to a download of one of its addresses (WebKit cannot fetch those).
  [[nodiscard]] std::optional<host::HttpResponse> local_download_answer(const std::string& uri,
                                                                        WebKitWebView* view) const;
  Status create_manifest_windows();

  app::Host& host_;
  std::string profile_name_;
  GObjectHandle<WebKitWebContext> web_context_;
  // Started with the run, before the display is opened, so that it is done by the time the
  // browser context is made.
  std::unique_ptr<SandboxCheck> sandbox_check_;
  std::unique_ptr<SingleInstance> instance_;
  // Signs the stamps that the web-process extension gives each document (frame_messages.hpp).
  std::array<std::uint8_t, kDocumentSecretSize> document_secret_{};
  std::vector<std::shared_ptr<GtkHostWindow>> windows_;
  std::vector<std::shared_ptr<GtkHostWebview>> webviews_;
  bool running_ = false;
  int exit_code_ = 0;
  std::string setup_failure_;
  bool setup_failed_ = false;
  bridge::RequestBudget request_budget_;
  std::string profile_problem_;  // why the profile is not kept this run; empty when it is
  bool profile_problem_said_ = false;
  Connections connections_;  // last: undone first
};

// Where the web-process extension lives: beside the executable in the build tree, or in the
// installed library folder, found from the executable's own folder.
Result<std::string> web_extension_directory();

}  // namespace ordavin::gtk
