#pragma once
// The platform boundary: what the portable host asks of a live web view, and what a platform
// layer hands to the portable host. Only src/gtk and src/win implement it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/document.hpp"
#include "host/geometry.hpp"
#include "host/http.hpp"

namespace ordavin::host {

class Window;

// One script to run at document creation, before the page's own scripts.
struct InitScript {
  std::string text;
  bool main_frame_only = false;
  // Where it runs: with the page's own scripts, or in the transport's script world, which shares
  // each document with the page but none of its objects (the keyed half of the transport).
  enum class World { Page, Transport };
  World world = World::Page;
};

// A string posted through the fallback transport by one document, with that document's origin
// as it was when its scripts were set up. `reply` evaluates a script in that same document, on
// the UI thread only (an answer from a worker is queued to it once, by whoever runs the worker);
// it does nothing once the document has ended or the web view is gone. `reply_numbers`, where the
// platform has it, settles one callback of that document with bytes that the page gets as an array
// of their numbers, exactly as from the script `runCallback(id, [b0, b1, ...])`, without the script
// (four times their size) to make, carry and parse; where it is empty, that script is evaluated.
// `reply_json`, where the platform has it, settles one callback with the value of a JSON text
// (valid UTF-8), read with the JSON reader the document had before any of its scripts ran: a
// script of its own for every answer would be compiled anew each time, its callback id being part
// of its text. Where it is empty, the script `runCallback(id, <the value>)` is evaluated.
struct FrameMessage {
  std::string body;
  DocumentId document;
  std::string origin;
  std::function<void(std::string script)> reply;
  std::function<void(std::uint32_t callback, std::vector<std::uint8_t> bytes)> reply_numbers;
  std::function<void(std::uint32_t callback, std::string json)> reply_json;
};

// The portable host's handle on one live web view. Handed out as shared_ptr; anything that may
// outlive the web view (a worker's answer, a channel) keeps a weak_ptr and does nothing once it
// has expired.
class Webview {
 public:
  virtual ~Webview() = default;
  [[nodiscard]] virtual const std::string& label() const = 0;
  [[nodiscard]] virtual const std::string& window_label() const = 0;
  // Everything here is for the UI thread only; a platform method called from another thread
  // stops with std::logic_error. Scripts reach a page only through eval_in, so each answer is
  // queued to the UI thread at most once, by whoever produced it off that thread.

  // Evaluates a script in one document, in the page's world; dropped unless that document is
  // still its frame's current one.
  virtual void eval_in(const DocumentId& document, std::string script) = 0;
  // Whether the document is its frame's current one.
  [[nodiscard]] virtual bool is_current(const DocumentId& document) const = 0;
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
