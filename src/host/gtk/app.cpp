#include "host/gtk/app.hpp"

#include <libsoup/soup.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <vector>

#include "app/fatal.hpp"
#include "bridge/request_budget.hpp"
#include "host/gtk/downloads.hpp"
#include "host/gtk/glib_log.hpp"
#include "host/gtk/permissions.hpp"
#include "host/gtk/profile.hpp"
#include "host/gtk/sandbox.hpp"
#include "host/gtk/ui_thread.hpp"
#include "host/gtk/user_languages.hpp"
#include "host/gtk/webview.hpp"
#include "host/gtk/window.hpp"
#include "support/log.hpp"
#include "support/names.hpp"
#include "support/os.hpp"

namespace ordavin::gtk {
namespace {

constexpr const char* kEndpointScheme = "ipc";
constexpr const char* kExtensionFile = "libordavin-webext.so";

// ---- answering scheme requests ---------------------------------------------------------------

bool header_text_ok(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// The body is handed to WebKit as it is, without a copy: the stream owns it from here on.
void finish_request(WebKitURISchemeRequest* request, host::HttpResponse answer) {
  using Body = std::vector<std::uint8_t>;
  auto* body = new Body(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer owned) { delete static_cast<Body*>(owned); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  // Once a header map is given the content type must be in it too, or the page sees none.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    if (name.empty() || !header_text_ok(name) || !header_text_ok(value)) continue;
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (host::ascii_iequals(name, "Content-Type")) webkit_uri_scheme_response_set_content_type(response, value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The glue's own failure answers; readable by any page, since they carry nothing but the text.
host::HttpResponse text_response(int status, const std::string& text) {
  host::HttpResponse response;
  response.status = status;
  response.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}};
  response.body.assign(text.begin(), text.end());
  return response;
}

void on_local_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<App*>(data);
  const bool answered = guarded("the local origin", [&] {
    auto webview = app->find_webview(webkit_uri_scheme_request_get_web_view(request));
    const std::string origin = webview ? webview->window_origin() : std::string("null");
    finish_request(request, app->host().answer_local(webkit_uri_scheme_request_get_uri(request), origin));
  });
  if (!answered) finish_request(request, text_response(500, "the local origin failed"));
}

// One command endpoint request waiting for its answer. The last copy of the responder may die
// on any thread; the request itself is only touched on the UI thread. An answer given on the UI
// thread (every synchronous command's) finishes the request at once; one from a worker is queued
// to the UI thread once.
struct PendingAnswer {
  WebKitURISchemeRequest* request;
  std::weak_ptr<GtkHostWebview> webview;
  std::atomic<bool> answered{false};

  PendingAnswer(WebKitURISchemeRequest* r, std::weak_ptr<GtkHostWebview> w) : request(r), webview(std::move(w)) {
    g_object_ref(request);
  }
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;
  ~PendingAnswer() {
    auto release = [r = request, done = answered.load(), w = std::move(webview)] {
      if (!done && !w.expired()) finish_request(r, text_response(500, "the command endpoint gave no answer"));
      g_object_unref(r);
    };
    if (on_ui_thread()) {
      release();
    } else {
      post_to_ui(std::move(release));
    }
  }
};

host::Responder make_responder(WebKitURISchemeRequest* request, const std::shared_ptr<GtkHostWebview>& webview) {
  auto pending = std::make_shared<PendingAnswer>(request, webview);
  return [pending](host::HttpResponse answer) {
    if (pending->answered.exchange(true)) return;
    // A web view that is gone has dropped its requests already.
    if (on_ui_thread()) {
      if (!pending->webview.expired()) finish_request(pending->request, std::move(answer));
      return;
    }
    post_to_ui([pending, answer = std::move(answer)]() mutable {
      if (!pending->webview.expired()) finish_request(pending->request, std::move(answer));
    });
  };
}

void dispatch_endpoint_request(App& app, WebKitURISchemeRequest* request, const std::shared_ptr<GtkHostWebview>& webview,
                               host::HttpRequest http) {
  const auto& hook = app.host().hooks().ipc_request;
  if (!hook) {
    finish_request(request, text_response(500, "no command endpoint is registered for this web view"));
    return;
  }
  host::Responder responder = make_responder(request, webview);
  try {
    hook(webview, std::move(http), responder);
  } catch (const std::exception& e) {
    responder(text_response(500, std::string("the command endpoint failed: ") + e.what()));
  } catch (...) {
    responder(text_response(500, "the command endpoint failed"));
  }
}

// What the command endpoint's request bodies may hold of this process, all web views together.
bridge::RequestBudget& request_budget() {
  static bridge::RequestBudget budget;
  return budget;
}

// Reads a request body to its end without blocking the UI thread. The chunks are kept as they
// come and joined once, so a large body is never copied while it grows.
struct BodyRead {
  App* app;
  WebKitURISchemeRequest* request;
  std::weak_ptr<GtkHostWebview> webview;
  host::HttpRequest http;
  GInputStream* stream;
  bridge::RequestBudget::Hold hold = request_budget().open();
  std::vector<GBytes*> chunks;
  // Answered, or handed to the endpoint, whose responder answers; until then the destructor
  // owes WebKit the answer (a read that ends by an exception).
  bool handed_over = false;

  BodyRead(App* a, WebKitURISchemeRequest* r, std::weak_ptr<GtkHostWebview> w, host::HttpRequest h, GInputStream* s)
      : app(a), request(r), webview(std::move(w)), http(std::move(h)), stream(s) {
    g_object_ref(request);  // the stream is ours already
  }
  BodyRead(const BodyRead&) = delete;
  BodyRead& operator=(const BodyRead&) = delete;
  ~BodyRead() {
    if (!handed_over && !webview.expired()) {
      guarded("answering a command request", [&] {
        finish_request(request, text_response(500, "the request body could not be read"));
      });
    }
    for (GBytes* chunk : chunks) g_bytes_unref(chunk);
    g_object_unref(stream);
    g_object_unref(request);
  }

  void join_chunks() {
    http.body.reserve(hold.held());
    for (GBytes* chunk : chunks) {
      gsize size = 0;
      const auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk, &size));
      http.body.insert(http.body.end(), bytes, bytes + size);
      g_bytes_unref(chunk);
    }
    chunks.clear();
  }
};

// Where one read of a request body leaves it.
enum class BodyStep { ReadMore, Finished };

// Takes the outcome of one read: a chunk to keep, the end of the body (the call goes on to the
// endpoint), or a failure (answered). `chunk` and `error` are taken over.
BodyStep take_body_read(BodyRead& read, GBytes* chunk, GError* error) {
  auto webview = read.webview.lock();
  if (!webview) {
    read.handed_over = true;
    if (chunk != nullptr) g_bytes_unref(chunk);
    if (error != nullptr) g_error_free(error);
    return BodyStep::Finished;  // a web view that is gone has dropped its requests already
  }
  if (chunk == nullptr) {
    read.handed_over = true;
    finish_request(read.request, text_response(500, std::string("cannot read the request body: ") +
                                                        (error != nullptr ? error->message : "unknown error")));
    if (error != nullptr) g_error_free(error);
    return BodyStep::Finished;
  }
  if (g_bytes_get_size(chunk) > 0) {
    if (Status taken = read.hold.add(g_bytes_get_size(chunk)); !taken) {
      // The rest of the body stays unread; the stream is closed with the request.
      g_bytes_unref(chunk);
      read.handed_over = true;
      finish_request(read.request, text_response(500, taken.message()));
      return BodyStep::Finished;
    }
    read.chunks.push_back(chunk);
    return BodyStep::ReadMore;
  }
  g_bytes_unref(chunk);
  read.join_chunks();
  read.handed_over = true;
  dispatch_endpoint_request(*read.app, read.request, webview, std::move(read.http));
  return BodyStep::Finished;
}

constexpr gsize kBodyChunk = 64 * 1024;

void read_body(std::unique_ptr<BodyRead> read);

void on_body_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  GError* error = nullptr;
  GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  // A failure here leaves the request to the read's destructor, which answers it.
  guarded("reading a command request", [&] {
    if (take_body_read(*read, chunk, error) == BodyStep::ReadMore) read_body(std::move(read));
  });
}

// Reads what the stream has without waiting (WebKit hands a request body over in memory, so
// usually all of it, in the same turn of the loop as the request); the rest, if any,
// asynchronously.
void read_body(std::unique_ptr<BodyRead> read) {
  if (G_IS_POLLABLE_INPUT_STREAM(read->stream) &&
      g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(read->stream))) {
    auto* pollable = G_POLLABLE_INPUT_STREAM(read->stream);
    for (;;) {
      auto* buffer = static_cast<guint8*>(g_malloc(kBodyChunk));
      GError* error = nullptr;
      const gssize got = g_pollable_input_stream_read_nonblocking(pollable, buffer, kBodyChunk, nullptr, &error);
      if (got < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
        g_free(buffer);
        g_error_free(error);
        break;
      }
      GBytes* chunk = got < 0 ? nullptr : g_bytes_new_take(g_realloc(buffer, static_cast<gsize>(got)), static_cast<gsize>(got));
      if (got < 0) g_free(buffer);
      if (take_body_read(*read, chunk, error) == BodyStep::Finished) return;
    }
  }
  GInputStream* stream = read->stream;  // read before the release below, whatever the order of arguments
  g_input_stream_read_bytes_async(stream, kBodyChunk, G_PRIORITY_DEFAULT, nullptr, on_body_chunk, read.release());
}

// Reads a command request and hands it on; `handed_over` is set once the request has an answer
// or someone who owes it one.
void handle_endpoint_request(WebKitURISchemeRequest* request, App* app, bool& handed_over) {
  auto webview = app->find_webview(webkit_uri_scheme_request_get_web_view(request));
  if (!webview) {
    handed_over = true;
    finish_request(request, text_response(500, "the request comes from an unknown web view"));
    return;
  }
  host::HttpRequest http;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  http.method = method != nullptr ? method : "GET";
  http.url = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      // The document stamp is the glue's to read: a genuine one names the document that made
      // the call; any other is as good as none. Commands never see it.
      if (host::ascii_iequals(name, names::kDocumentHeader)) {
        if (auto document = verify_document_stamp(app->document_secret(), value)) {
          http.document = host::DocumentId{document->frame, document->serial};
        }
        continue;
      }
      http.headers.emplace_back(name, value);
    }
  }
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  handed_over = true;
  if (body == nullptr) {
    dispatch_endpoint_request(*app, request, webview, std::move(http));
    return;
  }
  read_body(std::make_unique<BodyRead>(app, request, webview, std::move(http), body));
}

void on_endpoint_request(WebKitURISchemeRequest* request, gpointer data) {
  bool handed_over = false;  // answered, or given to the endpoint or to a body read that answers
  const bool ran = guarded("a command request",
                           [&] { handle_endpoint_request(request, static_cast<App*>(data), handed_over); });
  if (!ran && !handed_over) finish_request(request, text_response(500, "the command request failed"));
}

// ---- following the system's light or dark preference -----------------------------------------

// The desktop portal publishes the user's colour-scheme choice (1: prefer dark, 2: prefer
// light); GTK 3 themes and WebKit's prefers-color-scheme follow gtk-application-prefer-dark-theme.
void apply_color_scheme(GVariant* value) {
  while (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  if (value == nullptr) return;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
    guint32 scheme = g_variant_get_uint32(value);
    if (GtkSettings* settings = gtk_settings_get_default()) {
      g_object_set(settings, "gtk-application-prefer-dark-theme", scheme == 1 ? TRUE : FALSE, nullptr);
    }
  }
  g_variant_unref(value);
}

void on_portal_signal(GDBusProxy*, gchar*, gchar* signal, GVariant* parameters, gpointer) {
  if (g_strcmp0(signal, "SettingChanged") != 0 || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const char* space = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
  if (g_strcmp0(space, "org.freedesktop.appearance") == 0 && g_strcmp0(key, "color-scheme") == 0) {
    apply_color_scheme(value);
  } else if (value != nullptr) {
    g_variant_unref(value);
  }
}

void on_color_scheme_read(GObject* source, GAsyncResult* result, gpointer) {
  GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, nullptr);
  if (reply == nullptr) return;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  apply_color_scheme(value);
  g_variant_unref(reply);
}

void on_portal_proxy(GObject*, GAsyncResult* result, gpointer) {
  GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, nullptr);
  if (proxy == nullptr) return;  // no portal: the GTK theme alone decides
  g_signal_connect(proxy, "g-signal", G_CALLBACK(on_portal_signal), nullptr);
  g_dbus_proxy_call(proxy, "ReadOne", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
                    G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, on_color_scheme_read, nullptr);
  // The proxy stays for the run so that changes keep arriving.
}

void follow_system_color_scheme() {
  // Only on a session that has a bus: connecting would otherwise start one of its own.
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return;
  g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr,
                           "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                           "org.freedesktop.portal.Settings", nullptr, on_portal_proxy, nullptr);
}

void on_theme_setting(GObject*, GParamSpec*, gpointer data) {
  auto* app = static_cast<App*>(data);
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

App::App(app::Host& host, std::string profile_name) : host_(host), profile_name_(std::move(profile_name)) {}

App::~App() {
  if (GtkSettings* settings = gtk_settings_get_default()) {
    for (gulong handler : theme_handlers_) {
      if (handler != 0) g_signal_handler_disconnect(settings, handler);
    }
  }
  if (web_context_ != nullptr) g_object_unref(web_context_);
}

Status App::create_web_context() {
  auto extensions = web_extension_directory();
  if (!extensions) return extensions.error();

  // The profile lives where WebKitGTK puts it for the program: its data and cache folders named
  // after the program. Cookies are kept there too, so a login survives a restart.
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), profile_name_.c_str(), nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), profile_name_.c_str(), nullptr);
  for (const gchar* folder : {data_dir, cache_dir}) {
    if (Status made = make_profile_folder_private(folder); !made) log::warn("ordavin::host", made.message());
  }
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                                   "base-cache-directory", cache_dir, nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  // Before anything can start a web process.
  sandbox_check_->apply(web_context_, *extensions);
  sandbox_check_.reset();
  gchar* cookie_file = g_build_filename(data_dir, "cookies.sqlite", nullptr);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data), cookie_file,
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_free(cookie_file);
  g_object_unref(data);
  handle_downloads(web_context_, [this](const std::string& uri, WebKitWebView* view) {
    return local_download_answer(uri, view);
  });
  handle_permissions(web_context_, data_dir);
  g_free(data_dir);
  g_free(cache_dir);

  webkit_web_context_set_web_extensions_directory(web_context_, extensions->c_str());
  if (Status drawn = support::os_random(document_secret_); !drawn) return drawn.error();
  webkit_web_context_set_web_extensions_initialization_user_data(
      web_context_, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, document_secret_.data(), document_secret_.size(),
                                              sizeof(std::uint8_t)));
  apply_user_languages(web_context_);

  const std::string local_scheme(names::kLocalName);
  webkit_web_context_register_uri_scheme(web_context_, local_scheme.c_str(), on_local_request, this, nullptr);
  webkit_web_context_register_uri_scheme(web_context_, kEndpointScheme, on_endpoint_request, this, nullptr);
  // Secure, so that https pages may reach both; CORS-enabled, so that the answers' CORS headers
  // decide. (Registering them as local would cut https pages off.)
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  for (const char* scheme : {local_scheme.c_str(), kEndpointScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  return {};
}

Status App::create_manifest_windows() {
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
    (*window)->show();
    const auto& hooks = host_.hooks();
    if (hooks.window_created) hooks.window_created(*window);
    if (hooks.webview_created) hooks.webview_created(*webview);
    (*webview)->load_start_url();
  }
  return {};
}

Result<int> App::run() {
  // However the run ends, by a return or by a fatal error thrown out of it, the windows that are
  // left go first (their web views still call the hooks on their way out), then the portable
  // side drops its hooks, and with them the page bridge, whose workers are joined: none of them
  // can reach this App once it returns.
  struct Teardown {
    App& app;
    ~Teardown() {
      guarded("closing the windows", [this] {
        auto remaining = app.windows_;
        for (const auto& window : remaining) window->destroy();
      });
      app.host_.shutdown();
    }
  } teardown{*this};

  route_log_to_glib();
  sandbox_check_ = std::make_unique<SandboxCheck>();
  // The desktop knows the program by the manifest's identifier: it is the window class (X11)
  // and the application id (Wayland), which match the installed desktop entry's name.
  const std::string& identifier = host_.context().manifest.identifier;
  g_set_prgname(identifier.c_str());
  // The loop and the display come first; without them no window can be made.
  if (!gtk_init_check(nullptr, nullptr)) {
    app::fatal("Failed to setup app: cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?)");
  }
  // After GTK's start-up, which sets the class from the program name with a capital letter.
  gdk_set_program_class(identifier.c_str());
  Status built = host_.build(*this);
  if (!built) return built.error();

  if (GtkSettings* settings = gtk_settings_get_default()) {
    theme_handlers_[0] = g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme_setting), this);
    theme_handlers_[1] =
        g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_theme_setting), this);
  }
  follow_system_color_scheme();

  // The windows are made once the loop runs; a failure stops the loop after this callback.
  post_to_ui([this] {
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

void App::exit(int code) {
  exit_code_ = code;
  if (running_) gtk_main_quit();
}

std::optional<host::HttpResponse> App::local_download_answer(const std::string& uri, WebKitWebView* view) const {
  gchar* scheme = g_uri_parse_scheme(uri.c_str());
  const bool local = scheme != nullptr && g_ascii_strcasecmp(scheme, std::string(names::kLocalName).c_str()) == 0;
  g_free(scheme);
  if (!local) return std::nullopt;
  auto webview = find_webview(view);
  return host_.answer_local(uri, webview ? webview->window_origin() : std::string("null"));
}

std::shared_ptr<GtkHostWebview> App::find_webview(WebKitWebView* view) const {
  if (view == nullptr) return nullptr;
  for (const auto& webview : webviews_) {
    if (webview->view() == view) return webview;
  }
  return nullptr;
}

void App::post(std::function<void()> task) { post_to_ui(std::move(task)); }

std::vector<std::shared_ptr<host::Window>> App::windows() const { return {windows_.begin(), windows_.end()}; }

std::vector<std::shared_ptr<host::Webview>> App::webviews() const { return {webviews_.begin(), webviews_.end()}; }

std::shared_ptr<host::Window> App::window(const std::string& label) const {
  for (const auto& window : windows_) {
    if (window->label() == label) return window;
  }
  return nullptr;
}

std::shared_ptr<host::Webview> App::webview(const std::string& label) const {
  for (const auto& webview : webviews_) {
    if (webview->label() == label) return webview;
  }
  return nullptr;
}

void App::destroy_window(const std::string& label) {
  for (const auto& window : windows_) {
    if (window->label() == label) {
      auto keep = window;
      keep->destroy();
      return;
    }
  }
}

void App::add_window(std::shared_ptr<GtkHostWindow> window) { windows_.push_back(std::move(window)); }

void App::remove_window(const GtkHostWindow* window) {
  std::erase_if(windows_, [window](const auto& w) { return w.get() == window; });
  // The last window is gone: the loop stops and the process ends normally.
  if (windows_.empty() && running_) gtk_main_quit();
}

void App::add_webview(std::shared_ptr<GtkHostWebview> webview) { webviews_.push_back(std::move(webview)); }

void App::remove_webview(const GtkHostWebview* webview) {
  std::erase_if(webviews_, [webview](const auto& w) { return w.get() == webview; });
}

}  // namespace ordavin::gtk
