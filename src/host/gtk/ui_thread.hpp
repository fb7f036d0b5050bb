#pragma once
// The one way onto the UI thread: a task queued on GLib's default main context. Callable from
// any thread; the task always runs later, never inside the caller. Tasks queued after the loop
// has stopped never run.
#include <functional>

namespace ordavin::gtk {

void post_to_ui(std::function<void()> task);

// Whether the caller runs on the UI thread (the owner of GLib's default main context).
bool on_ui_thread();

}  // namespace ordavin::gtk
