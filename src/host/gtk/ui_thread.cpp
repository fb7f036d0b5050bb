/*
 * Queues heap-held tasks on GLib's default main context, each run at most once, and logs failures
 * without throwing.
 */
#include "host/gtk/ui_thread.hpp"

#include <glib.h>

#include <exception>
#include <string>
#include <utility>

#include "support/log.hpp"

namespace ordavin::gtk {
namespace {

gboolean run_task(gpointer data) {
  guarded("a UI task", *static_cast<std::function<void()>*>(data));
  return G_SOURCE_REMOVE;
}

// Runs when GLib drops the source, even if the task never ran.
void free_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_ui(std::function<void()> task) {
  // At default priority, tasks do not wait behind GTK's redraws.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)), free_task);
}

void report_failure(std::string_view what, const char* reason) noexcept {
  try {
    std::string message(what);
    message += " failed";
    // "a UI task" with reason "boom" gives "a UI task failed: boom".
    if (reason != nullptr) message.append(": ").append(reason);
    log::error("ordavin::host", message);
  } catch (...) {
    // Out of memory while reporting: nothing more can be said.
  }
}

// False on every thread while none has acquired the context.
bool on_ui_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

}  // namespace ordavin::gtk
