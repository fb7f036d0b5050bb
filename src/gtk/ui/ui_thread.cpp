/*
 * Hands closures to GLib's main loop and remembers which thread runs it, so that a method can
 * refuse calls from another thread.
 */
#include "gtk/ui/ui_thread.hpp"

#include <glib.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "support/log.hpp"

namespace ordavin::gtk {
namespace {

// The thread that runs GTK's loop; no thread's id until GtkHost::run starts.
std::atomic<std::thread::id> g_ui_thread;

void log_failure(std::string_view what, const char* reason) noexcept {
  try {
    std::string message(what);
    message += " failed";
    if (reason != nullptr) message.append(": ").append(reason);
    log::error("ordavin::host", message);
  } catch (...) {
    // Out of memory while reporting: nothing more can be said.
  }
}

using Task = std::function<void()>;

gboolean run_task(Task* task) {
  guarded("a UI task", *task);
  return G_SOURCE_REMOVE;
}

void free_task(Task* task) { delete task; }

}  // namespace

void post_to_ui(std::function<void()> task) {
  // The idle source owns the heap copy of the task: run_task runs it once, and GLib calls
  // free_task when the source goes. G_PRIORITY_DEFAULT queues tasks level with ordinary events
  // rather than behind them.
  g_idle_add_full(G_PRIORITY_DEFAULT, callback<run_task>(), new Task(std::move(task)), callback<free_task>());
}

void become_ui_thread() {
  g_ui_thread.store(std::this_thread::get_id());
  set_failure_sink(log_failure);
}

bool on_ui_thread() { return std::this_thread::get_id() == g_ui_thread.load(); }

// The header's default argument is evaluated at the call site, so the message names the method
// that was called.
void require_ui_thread(std::source_location where) {
  if (on_ui_thread()) return;
  std::string message = std::string(where.function_name()) + " was called off the UI thread";
  log::error("ordavin::host", message);
  throw std::logic_error(message);
}

}  // namespace ordavin::gtk
