#include "gtk/ui/gtk_host.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "access/url.hpp"
#include "app/fatal.hpp"
#include "gtk/chrome/downloads/downloads.hpp"
#include "gtk/protocol/glib_handles.hpp"
#include "gtk/ui/glib_log.hpp"
#include "gtk/chrome/permissions/permissions.hpp"
#include "gtk/chrome/profile_bar.hpp"
#include "gtk/ui/profile.hpp"
#include "gtk/ui/scheme_requests.hpp"
#include "gtk/ui/theme.hpp"
#include "gtk/ui/sandbox.hpp"
#include "gtk/ui/sandbox_litter.hpp"
#include "gtk/ui/single_instance.hpp"
#include "gtk/ui/startup_steps.hpp"
#include "gtk/ui/ui_thread.hpp"
#include "gtk/ui/user_languages.hpp"
#include "gtk/ui/webview.hpp"
#include "gtk/ui/window.hpp"
#include "support/log.hpp"
#include "support/names.hpp"
#include "support/os.hpp"

namespace ordavin::gtk {
namespace {

constexpr const char* kExtensionFile = "libordavin-webext.so";

void on_theme_setting(GObject*, GParamSpec*, GtkHost* app) {
  for (const auto& window : app->windows()) static_cast<GtkHostWindow*>(window.get())->check_theme();
}

}  // namespace

Result<std::string> web_extension_directory() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Error{"the web-process extension cannot be found: the program's own path is unknown (" + ec.message() +
                       ")"};
  // Beside the executable in the build tree; where the install put it, seen from the executable.
  const std::filesystem::path bindir = exe.parent_path();
  const std::filesystem::path candidates[] = {bindir / "webext",
                                              (bindir / ORDAVIN_WEBEXT_FROM_BINDIR).lexically_normal()};
  for (const auto& dir : candidates) {
    if (std::filesystem::is_regular_file(dir / kExtensionFile, ec)) return dir.string();
  }
  return Error{"the web-process extension is missing (looked for " + (candidates[0] / kExtensionFile).string() +
               ", " + (candidates[1] / kExtensionFile).string() + ")"};
}

GtkHost::GtkHost(app::Host& host, std::string profile_name) : host_(host), profile_name_(std::move(profile_name)) {}

GtkHost::~GtkHost() {
  // The sandbox's folders for this run's web processes (the processes may still be ending: what
  // they were given is theirs already).
  if (web_context_) remove_sandbox_litter(LitterSweep::ThisProcess);
}

Status GtkHost::create_web_context() {
  auto extensions = web_extension_directory();
  if (!extensions) return extensions.error();

  // The profile lives where WebKitGTK puts it for the program: its data and cache folders named
  // after the program. Cookies are kept there too, so a login survives a restart.
  GCharHandle data_dir(g_build_filename(g_get_user_data_dir(), profile_name_.c_str(), nullptr));
  GCharHandle cache_dir(g_build_filename(g_get_user_cache_dir(), profile_name_.c_str(), nullptr));
  for (const gchar* folder : {data_dir.get(), cache_dir.get()}) {
    Status made = make_profile_folder_private(folder);
    if (!made) log::warn("ordavin::host", made.message());
    if (!profile_problem_.empty()) continue;
    if (Status usable = check_profile_folder_writable(folder); !usable) {
      // What went wrong first says the most (a file where the folder should be, say).
      const bool is_folder = g_file_test(folder, G_FILE_TEST_IS_DIR) != FALSE;
      profile_problem_ = !made && !is_folder ? made.message() : usable.message();
    }
  }
  startup_step("profile folders ready");
  // A profile that cannot be kept is not half kept: this run gets one in memory, and says so.
  const bool ephemeral = !profile_problem_.empty();
  if (ephemeral) {
    log::warn("ordavin::host", profile_problem_ + "; nothing of this run is saved (sign-ins, site data, "
                                                  "permission answers)");
  }
  auto data = adopt(ephemeral ? webkit_website_data_manager_new_ephemeral()
                              : webkit_website_data_manager_new("base-data-directory", data_dir.get(),
                                                                "base-cache-directory", cache_dir.get(), nullptr));
  startup_step("website data manager made");
  web_context_ = adopt(webkit_web_context_new_with_website_data_manager(data.get()));
  WebKitWebContext* context = web_context_.get();
  startup_step("web context made");
  // What runs that ended without tidying up (a crash, a kill) left behind.
  remove_sandbox_litter(LitterSweep::EndedProcesses);
  startup_step("sandbox litter swept");
  // Before anything can start a web process.
  sandbox_check_->apply(context, *extensions);
  sandbox_check_.reset();
  startup_step("sandbox check awaited");
  if (!ephemeral) {
    GCharHandle cookie_file(g_build_filename(data_dir.get(), "cookies.sqlite", nullptr));
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data.get()),
                                                 cookie_file.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  handle_downloads(context, [this](const std::string& uri, WebKitWebView* view) {
    return local_download_answer(uri, view);
  });
  handle_permissions(context, ephemeral ? std::string() : std::string(data_dir.get()));

  webkit_web_context_set_web_extensions_directory(context, extensions->c_str());
  if (Status drawn = support::os_random(document_secret_); !drawn) return drawn.error();
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, document_secret_.data(), document_secret_.size(),
                                              sizeof(std::uint8_t)));
  apply_user_languages(context);

  const std::string local_scheme(names::kLocalName);
  webkit_web_context_register_uri_scheme(context, local_scheme.c_str(), callback<on_local_request>(), this, nullptr);
  webkit_web_context_register_uri_scheme(context, kEndpointScheme, callback<on_endpoint_request>(), this, nullptr);
  // Secure, so that https pages may reach both; CORS-enabled, so that the answers' CORS headers
  // decide. (Registering them as local would cut https pages off.)
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {local_scheme.c_str(), kEndpointScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  startup_step("web context set up");
  return {};
}

Status GtkHost::create_manifest_windows() {
  const auto& context = host_.context();
  for (const auto& record : host_.windows_to_create()) {
    auto window = GtkHostWindow::create(*this, record, context.default_icon);
    if (!window) return window.error();
    add_window(*window);
    auto webview = GtkHostWebview::create(*this, *window, record);
    if (!webview) {
      (*window)->destroy();
      return webview.error();
    }
    startup_step("window and web view made");
    if (!profile_problem_.empty() && !profile_problem_said_) {
      profile_problem_said_ = true;
      show_profile_bar((*webview)->view(), profile_problem_);
    }
    const auto& hooks = host_.hooks();
    if (hooks.window_created) hooks.window_created(*window);
    if (hooks.webview_created) hooks.webview_created(*webview);
    // The load first: its web process starts while the window is being mapped.
    (*webview)->load_start_url();
    startup_step("start URL asked for");
    (*window)->show();
    startup_step("window shown");
  }
  return {};
}

Result<int> GtkHost::run() {
  // However the run ends, by a return or by a fatal error thrown out of it, the windows that are
  // left go first (their web views still call the hooks on their way out), then the portable
  // side drops its hooks, and with them the page bridge, whose workers are joined: none of them
  // can reach this GtkHost once it returns.
  struct Teardown {
    GtkHost& app;
    ~Teardown() {
      guarded("closing the windows", [this] {
        auto remaining = app.windows_;
        for (const auto& window : remaining) window->destroy();
      });
      app.host_.shutdown();
    }
  } teardown{*this};

  startup_step("host entered");
  become_ui_thread();
  route_log_to_glib();
  // Before GTK or WebKit reads the user's folders.
  for (const std::string& dropped : drop_unusable_user_folders()) {
    log::warn("ordavin::host", dropped + "; the default folder is used for this run");
    if (profile_problem_.empty()) profile_problem_ = dropped;
  }
  sandbox_check_ = std::make_unique<SandboxCheck>();
  startup_step("sandbox check started");
  // The desktop knows the program by the manifest's identifier: it is the window class (X11)
  // and the application id (Wayland), which match the installed desktop entry's name.
  const std::string& identifier = host_.context().manifest.identifier;
  g_set_prgname(identifier.c_str());
  if (single_instance) {
    // Before the display is opened: a second launch ends without showing anything.
    instance_ = std::make_unique<SingleInstance>();
    GCharHandle profile(g_build_filename(g_get_user_data_dir(), profile_name_.c_str(), nullptr));
    const auto claimed = instance_->claim(identifier, profile.get(), [this] {
      for (const auto& window : windows_) window->bring_forward();
    });
    if (claimed != SingleInstance::Claim::First) return 0;
    startup_step("single instance claimed");
  }
  // The loop and the display come first; without them no window can be made.
  if (!gtk_init_check(nullptr, nullptr)) {
    app::fatal("Failed to setup app: cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?)");
  }
  startup_step("display opened");
  // After GTK's start-up, which sets the class from the program name with a capital letter.
  gdk_set_program_class(identifier.c_str());
  Status built = host_.build(*this);
  if (!built) return built.error();
  startup_step("host built (plugins, scripts)");

  if (GtkSettings* settings = gtk_settings_get_default()) {
    connections_.add<on_theme_setting>(settings, "notify::gtk-theme-name", this);
    connections_.add<on_theme_setting>(settings, "notify::gtk-application-prefer-dark-theme", this);
  }
  follow_system_color_scheme();
  startup_step("theme settings read");

  // The windows are made once the loop runs; a failure stops the loop after this callback.
  post_to_ui([this] {
    startup_step("loop running");
    Status made = create_web_context();
    if (made) made = create_manifest_windows();
    if (!made) {
      setup_failed_ = true;
      setup_failure_ = made.message();
      gtk_main_quit();
      return;
    }
    if (windows_.empty()) {
      gtk_main_quit();
      return;
    }
    if (on_windows_created) on_windows_created(*this);
  });
  running_ = true;
  gtk_main();
  running_ = false;

  if (setup_failed_) app::fatal("Failed to setup app: " + setup_failure_);
  return exit_code_;
}

void GtkHost::exit(int code) {
  exit_code_ = code;
  if (running_) gtk_main_quit();
}

std::optional<host::HttpResponse> GtkHost::local_download_answer(const std::string& uri, WebKitWebView* view) const {
  const auto url = access::parse_url(uri);
  if (!url || url->scheme != names::kLocalName) return std::nullopt;
  auto webview = find_webview(view);
  return host_.answer_local(uri, webview ? webview->window_origin() : std::string("null"));
}

std::shared_ptr<GtkHostWebview> GtkHost::find_webview(WebKitWebView* view) const {
  if (view == nullptr) return nullptr;
  for (const auto& webview : webviews_) {
    if (webview->view() == view) return webview;
  }
  return nullptr;
}

void GtkHost::post(std::function<void()> task) { post_to_ui(std::move(task)); }

std::vector<std::shared_ptr<host::Window>> GtkHost::windows() const {
  require_ui_thread();
  return {windows_.begin(), windows_.end()};
}

std::vector<std::shared_ptr<host::Webview>> GtkHost::webviews() const {
  require_ui_thread();
  return {webviews_.begin(), webviews_.end()};
}

std::shared_ptr<host::Window> GtkHost::window(const std::string& label) const {
  require_ui_thread();
  for (const auto& window : windows_) {
    if (window->label() == label) return window;
  }
  return nullptr;
}

std::shared_ptr<host::Webview> GtkHost::webview(const std::string& label) const {
  require_ui_thread();
  for (const auto& webview : webviews_) {
    if (webview->label() == label) return webview;
  }
  return nullptr;
}

void GtkHost::destroy_window(const std::string& label) {
  require_ui_thread();
  for (const auto& window : windows_) {
    if (window->label() == label) {
      auto keep = window;
      keep->destroy();
      return;
    }
  }
}

void GtkHost::add_window(std::shared_ptr<GtkHostWindow> window) { windows_.push_back(std::move(window)); }

void GtkHost::remove_window(const GtkHostWindow* window) {
  std::erase_if(windows_, [window](const auto& w) { return w.get() == window; });
  // The last window is gone: the loop stops and the process ends normally.
  if (windows_.empty() && running_) gtk_main_quit();
}

void GtkHost::add_webview(std::shared_ptr<GtkHostWebview> webview) { webviews_.push_back(std::move(webview)); }

void GtkHost::remove_webview(const GtkHostWebview* webview) {
  std::erase_if(webviews_, [webview](const auto& w) { return w.get() == webview; });
}

}  // namespace ordavin::gtk
