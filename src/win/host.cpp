/*
 * Runs the program on the UI thread: it prepares DPI awareness and COM, builds the host, pumps
 * messages and then tears down in a fixed order. Work from other threads enters through
 * post_to_ui, which queues a task under g_post_mutex and wakes a message-only window whose
 * procedure runs the queue. A failure on the UI thread is stored in g_loop_failure and ends the
 * loop, and run_host raises it once the windows and the dispatcher are gone.
 */
#include "win/host.hpp"

#include "win/win32.hpp"

#include <objbase.h>

#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/fatal.hpp"
#include "app/host.hpp"
#include "win/dpi.hpp"
#include "win/main_window.hpp"
#include "win/webview2.hpp"

namespace ordavin::host::win {

namespace {
constexpr wchar_t kDispatcherClass[] = L"OrdavinDispatcher";
constexpr UINT kRunPosted = WM_APP + 1;
const std::string kSetupFailed = "Failed to setup app: ";

std::mutex g_post_mutex;
HWND g_dispatcher = nullptr;  // guarded by g_post_mutex
std::deque<std::function<void()>> g_posted;
std::optional<std::string> g_loop_failure;  // UI thread only

// Holds the fatal error until the current message is done, then lets the loop end.
void stop_loop_with(std::string message) {
  // The first message is kept, since tasks left in the same batch still run and may fail too.
  if (!g_loop_failure) g_loop_failure = std::move(message);
  PostQuitMessage(app::kExitFatal);
}

void run_posted() {
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(g_post_mutex);
    // Taking the whole queue lets tasks run without the lock, so a task may itself call
    // post_to_ui; its new task waits for the next message. With three posts pending, the first
    // message runs all three and the other two find an empty queue.
    tasks.swap(g_posted);
  }
  for (auto& task : tasks) {
    // Nothing may be thrown through the window procedure back into the system.
    try {
      task();
    } catch (const std::exception& e) {
      stop_loop_with(e.what());
    } catch (...) {
      stop_loop_with("unknown exception in a task on the UI thread");
    }
  }
}

LRESULT CALLBACK dispatcher_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunPosted) {
    run_posted();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// The message-only window that posted tasks arrive at; it lives as long as the loop.
class Dispatcher {
 public:
  static Result<std::unique_ptr<Dispatcher>> create() {
    static const ATOM registered = [] {
      WNDCLASSEXW cls{};
      cls.cbSize = sizeof cls;
      cls.lpfnWndProc = dispatcher_proc;
      cls.hInstance = GetModuleHandleW(nullptr);
      cls.lpszClassName = kDispatcherClass;
      return RegisterClassExW(&cls);
    }();
    if (registered == 0) return Error{"cannot register the dispatcher window class: " + last_error_text()};
    HWND hwnd = CreateWindowExW(0, kDispatcherClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (hwnd == nullptr) return Error{"cannot create the dispatcher window: " + last_error_text()};
    // post_to_ui drops tasks until the handle is published here.
    std::lock_guard lock(g_post_mutex);
    g_dispatcher = hwnd;
    return std::unique_ptr<Dispatcher>(new Dispatcher(hwnd));
  }
  ~Dispatcher() {
    {
      // Clearing the handle and the queue under one lock means no task can be queued for a window
      // about to go; tasks not yet run are discarded.
      std::lock_guard lock(g_post_mutex);
      g_dispatcher = nullptr;
      g_posted.clear();
    }
    DestroyWindow(hwnd_);
  }
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

 private:
  explicit Dispatcher(HWND hwnd) : hwnd_(hwnd) {}
  HWND hwnd_;
};

// COM on the UI thread, single-threaded as the shell and the browser's controls require.
class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComApartment() {
    // S_FALSE, COM already initialised on this thread, counts as success and needs its own
    // CoUninitialize.
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  [[nodiscard]] HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

// The Win32 side of the portable runtime. The windows here carry no live web view (this build
// cannot drive the runtime), so there are no host windows or web views to hand out yet.
class WinRuntime final : public host::Runtime {
 public:
  void post(std::function<void()> task) override { post_to_ui(std::move(task)); }
  [[nodiscard]] std::vector<std::shared_ptr<host::Window>> windows() const override { return {}; }
  [[nodiscard]] std::vector<std::shared_ptr<host::Webview>> webviews() const override { return {}; }
  [[nodiscard]] std::shared_ptr<host::Window> window(const std::string&) const override { return nullptr; }
  [[nodiscard]] std::shared_ptr<host::Webview> webview(const std::string&) const override { return nullptr; }
  void destroy_window(const std::string& label) override {
    // Erasing runs the MainWindow destructor, which destroys the Win32 window; an unknown label
    // changes nothing.
    std::erase_if(windows_, [&](const std::unique_ptr<MainWindow>& window) { return window->label() == label; });
  }

  // The loop is running: create every window the host asks for.
  void create_windows(const app::Host& host) {
    for (const manifest::WindowRecord& record : host.windows_to_create()) {
      auto window = MainWindow::create(record, host.context().default_icon);
      if (!window) return stop_loop_with(kSetupFailed + window.message());
      MainWindow& created = **window;
      // Ownership moves before the web view is made, so close_windows also covers a window whose
      // web view failed. The reference stays valid because the MainWindow itself does not move.
      windows_.push_back(std::move(window).value());
      if (Status webview = create_webview(created, record); !webview) return stop_loop_with(kSetupFailed + webview.message());
      created.show();
    }
  }

  void close_windows() { windows_.clear(); }

 private:
  std::vector<std::unique_ptr<MainWindow>> windows_;
};
}  // namespace

void post_to_ui(std::function<void()> task) {
  // The lock spans the check and the post so that ~Dispatcher cannot withdraw the window in
  // between. PostMessageW only queues, so dispatcher_proc does not run under the lock.
  std::lock_guard lock(g_post_mutex);
  if (g_dispatcher == nullptr) return;
  g_posted.push_back(std::move(task));
  PostMessageW(g_dispatcher, kRunPosted, 0, 0);
}

int run_message_loop() {
  MSG message{};
  for (;;) {
    // GetMessageW has three outcomes despite its BOOL: 0 for WM_QUIT, -1 for an error, anything
    // else for a message to dispatch.
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    if (got == -1) {
      stop_loop_with("the message loop failed: " + last_error_text());
      return app::kExitFatal;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

std::optional<std::string> take_loop_failure() { return std::exchange(g_loop_failure, std::nullopt); }

Status run_host(app::Host& host) {
  become_dpi_aware();
  ComApartment com;
  if (FAILED(com.result())) return Error{"cannot initialise COM: " + system_error_text(static_cast<DWORD>(com.result()))};

  WinRuntime runtime;
  if (Status built = host.build(runtime); !built) return built;

  auto dispatcher = Dispatcher::create();
  if (!dispatcher) return dispatcher.error();
  // The captured references stay valid: the task either runs inside the loop below or is discarded
  // with the dispatcher, before the runtime goes.
  post_to_ui([&runtime, &host] { runtime.create_windows(host); });
  run_message_loop();

  std::optional<std::string> failure = take_loop_failure();
  runtime.close_windows();
  dispatcher.value().reset();
  host.shutdown();
  if (failure) app::fatal(*failure);
  return {};
}

}  // namespace ordavin::host::win
