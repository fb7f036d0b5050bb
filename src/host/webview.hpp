#pragma once
// The platform boundary: what the portable host asks of a live web view, and what a platform
// layer hands to the portable host. Only src/host/gtk and src/host/win implement it.
#include <functional>
#include <memory>
#include <string>

#include "host/geometry.hpp"
#include "host/http.hpp"

namespace ordavin::host {

class Window;

// One script to run at document creation, before the page's own scripts.
struct InitScript {
  std::string text;
  bool main_frame_only = false;
};

// A string posted through the fallback transport, with the URL of the document that sent it.
// `reply` evaluates a script in that same frame; callable from any thread, it does nothing once
// the frame or the web view is gone.
struct FrameMessage {
  std::string body;
  std::string frame_url;
  bool main_frame = true;
  std::function<void(std::string script)> reply;
};

// The portable host's handle on one live web view. Handed out as shared_ptr; anything that may
// outlive the web view (a worker's answer, a channel) keeps a weak_ptr and does nothing once it
// has expired.
class Webview {
 public:
  virtual ~Webview() = default;
  [[nodiscard]] virtual const std::string& label() const = 0;
  [[nodiscard]] virtual const std::string& window_label() const = 0;
  // Evaluates a script in the main frame. Callable from any thread: it is posted to the UI
  // thread, and dropped if the web view is gone by then.
  virtual void eval(std::string script) = 0;

  // The rest is for the UI thread.
  // The URL of the main frame's current document.
  [[nodiscard]] virtual std::string url() const = 0;
  // Position relative to its window's client area, and size, in physical pixels.
  [[nodiscard]] virtual PhysicalPosition position() const = 0;
  [[nodiscard]] virtual PhysicalSize size() const = 0;
  // The window that carries it; nullptr once that window is gone.
  [[nodiscard]] virtual std::shared_ptr<Window> window() const = 0;
  // The origin derived from the URL the web view was opened with (the local origin's
  // Access-Control-Allow-Origin).
  [[nodiscard]] virtual const std::string& window_origin() const = 0;
};

// Runs a task on the UI thread. The one way back to it from a worker.
using PostToUi = std::function<void(std::function<void()>)>;

}  // namespace ordavin::host
