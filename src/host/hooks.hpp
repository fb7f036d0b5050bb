#pragma once
// The seams between the platform layer (src/gtk, src/win) and the portable page
// bridge, events and channels. The platform layer creates windows and web views and calls these
// hooks; the portable side supplies them once, when the application is built, and reaches the
// live windows and web views through `Runtime`.
//
// Threads: every hook is called on the UI thread. The Window, Webview and Runtime members and
// FrameMessage::reply are for the UI thread too; Runtime::post is the one way onto it, which any
// thread may call.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/geometry.hpp"
#include "host/http.hpp"
#include "host/webview.hpp"
#include "support/result.hpp"

namespace ordavin::host {

enum class Theme { Light, Dark };

struct Monitor {
  std::optional<std::string> name;
  PhysicalSize size;
  PhysicalPosition position;
  // The part of the monitor that windows may use (without panels and docks).
  PhysicalSize work_size;
  PhysicalPosition work_position;
  double scale_factor = 1.0;
};

// One native top-level window. All members are for the UI thread.
class Window {
 public:
  virtual ~Window() = default;

  [[nodiscard]] virtual const std::string& label() const = 0;
  [[nodiscard]] virtual std::string title() const = 0;

  // Geometry in physical pixels. Inner: the client area; outer: with the frame.
  [[nodiscard]] virtual PhysicalSize inner_size() const = 0;
  [[nodiscard]] virtual PhysicalSize outer_size() const = 0;
  [[nodiscard]] virtual PhysicalPosition inner_position() const = 0;
  [[nodiscard]] virtual PhysicalPosition outer_position() const = 0;
  [[nodiscard]] virtual double scale_factor() const = 0;

  [[nodiscard]] virtual bool is_fullscreen() const = 0;
  [[nodiscard]] virtual bool is_minimized() const = 0;
  [[nodiscard]] virtual bool is_maximized() const = 0;
  [[nodiscard]] virtual bool is_focused() const = 0;
  [[nodiscard]] virtual bool is_decorated() const = 0;
  [[nodiscard]] virtual bool is_resizable() const = 0;
  [[nodiscard]] virtual bool is_maximizable() const = 0;
  [[nodiscard]] virtual bool is_minimizable() const = 0;
  [[nodiscard]] virtual bool is_closable() const = 0;
  [[nodiscard]] virtual bool is_visible() const = 0;
  [[nodiscard]] virtual bool is_enabled() const = 0;
  [[nodiscard]] virtual bool is_always_on_top() const = 0;

  // Monitors: the one holding most of the window, the primary one, the one under a point
  // (physical desktop coordinates), all of them. nullopt when the system cannot tell.
  [[nodiscard]] virtual std::optional<Monitor> current_monitor() const = 0;
  [[nodiscard]] virtual std::optional<Monitor> primary_monitor() const = 0;
  [[nodiscard]] virtual std::optional<Monitor> monitor_from_point(double x, double y) const = 0;
  [[nodiscard]] virtual std::vector<Monitor> available_monitors() const = 0;

  // The pointer in physical desktop coordinates.
  [[nodiscard]] virtual Result<PhysicalPoint> cursor_position() const = 0;
  // The theme that applies to the window (its own when set, else the system's).
  [[nodiscard]] virtual Theme theme() const = 0;

  // Maximises or restores the window, when it is resizable and maximizable.
  virtual Status toggle_maximize() = 0;
  // Starts a window move driven by the pointer (drag regions).
  virtual Status start_dragging() = 0;

  // The web views this window carries (none once a page's close request has removed it).
  [[nodiscard]] virtual std::vector<std::shared_ptr<Webview>> webviews() const = 0;
};

// A file drag over a web view. Paths are full file-system paths; the position is in physical
// pixels relative to the web view's top-left corner.
struct DragEvent {
  enum class Kind { Enter, Over, Drop, Leave };
  Kind kind = Kind::Enter;
  std::vector<std::string> paths;  // Enter and Drop; empty for Over and Leave
  PhysicalPoint position;          // Enter, Over and Drop
};

// Something happened to a window. Only the members that belong to the kind are meaningful.
struct WindowEvent {
  enum class Kind { Resized, Moved, CloseRequested, Destroyed, Focused, Blurred, ScaleChanged, ThemeChanged };
  Kind kind = Kind::Resized;
  PhysicalSize size;          // Resized, ScaleChanged: the new inner size
  PhysicalPosition position;  // Moved: the new outer position
  double scale_factor = 1.0;  // ScaleChanged
  Theme theme = Theme::Light; // ThemeChanged
};

// The live application as the portable side sees it.
class Runtime {
 public:
  virtual ~Runtime() = default;
  // Runs a task on the UI thread. Callable from any thread; after the loop has stopped the
  // task is dropped.
  virtual void post(std::function<void()> task) = 0;
  // Live windows and web views, in creation order (UI thread).
  [[nodiscard]] virtual std::vector<std::shared_ptr<Window>> windows() const = 0;
  [[nodiscard]] virtual std::vector<std::shared_ptr<Webview>> webviews() const = 0;
  [[nodiscard]] virtual std::shared_ptr<Window> window(const std::string& label) const = 0;
  [[nodiscard]] virtual std::shared_ptr<Webview> webview(const std::string& label) const = 0;
  // Destroys a window without asking (no close-requested event); UI thread.
  virtual void destroy_window(const std::string& label) = 0;
};

// What the portable page bridge (and later events and channels) supplies to every web view the
// platform layer creates. Unset members mean "nothing": no scripts, command endpoint requests
// answered with status 500 and a clear text, messages and events dropped.
struct WebviewHooks {
  // The initialisation list of a new web view (window label, web view label, useHttpsScheme).
  // Registered after the platform's own message-port script, in order, in every frame. An error
  // fails the creation of the web view.
  std::function<Result<std::vector<InitScript>>(const std::string& window_label, const std::string& webview_label,
                                                bool use_https_scheme)>
      init_scripts;
  // A request to the command endpoint scheme (`ipc` on Linux). The responder may be called
  // later, from any thread.
  std::function<void(std::shared_ptr<Webview>, HttpRequest, Responder)> ipc_request;
  // A fallback-transport string from one document, with that document's origin.
  std::function<void(std::shared_ptr<Webview>, FrameMessage)> frame_message;
  // A frame of a web view has a new document (before any of its scripts runs). Every earlier
  // document of that frame has ended; for the main frame, every earlier document of every frame.
  std::function<void(std::shared_ptr<Webview>, const DocumentId&, bool main_frame)> document_created;
  // A frame of a web view is gone, and its document with it.
  std::function<void(std::shared_ptr<Webview>, std::uint64_t frame)> frame_removed;
  // File drags over a web view whose window record has dragDropEnabled.
  std::function<void(std::shared_ptr<Webview>, DragEvent)> drag;
  // Window events. For CloseRequested the return value decides: true cancels the close. For
  // every other kind it is ignored.
  std::function<bool(std::shared_ptr<Window>, const WindowEvent&)> window_event;
  // A window, or a web view, was created (after it is shown and registered with the runtime).
  std::function<void(std::shared_ptr<Window>)> window_created;
  std::function<void(std::shared_ptr<Webview>)> webview_created;
  // A web view is gone (page close request, or its window was destroyed).
  std::function<void(std::shared_ptr<Webview>)> webview_destroyed;
};

}  // namespace ordavin::host
