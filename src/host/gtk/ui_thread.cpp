#include "host/gtk/ui_thread.hpp"

#include <glib.h>

#include <exception>
#include <string>
#include <utility>

#include "support/log.hpp"

namespace ordavin::gtk {
namespace {

gboolean run_task(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  // No exception may unwind through GLib.
  try {
    (*task)();
  } catch (const std::exception& e) {
    log::error("ordavin::host", std::string("a UI task failed: ") + e.what());
  } catch (...) {
    log::error("ordavin::host", "a UI task failed");
  }
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_ui(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)), free_task);
}

bool on_ui_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

}  // namespace ordavin::gtk
