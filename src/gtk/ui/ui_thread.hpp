#pragma once
// The one way onto the UI thread: a task queued on GLib's default main context. Callable from
// any thread; the task always runs later, never inside the caller. Tasks queued after the loop
// has stopped never run.
//
// The way back out of C++ into GLib, GTK and WebKit, every callback guarded, is
// gtk/protocol/callbacks.hpp (included here for the UI process's code).
#include <functional>
#include <source_location>
#include <string_view>
#include <utility>

#include "gtk/protocol/callbacks.hpp"

namespace ordavin::gtk {

void post_to_ui(std::function<void()> task);

// Makes the calling thread the UI thread: the one that runs GTK's loop, for the whole run. From
// then on failed callbacks are reported in the host's log.
void become_ui_thread();

// Whether the caller runs on the UI thread.
bool on_ui_thread();

// For the methods that only the UI thread may call (GTK and WebKit are not thread-safe): a call
// from another thread is the caller's fault; it is logged and stopped with std::logic_error,
// which the caller's task or command reports as its failure.
void require_ui_thread(std::source_location where = std::source_location::current());

}  // namespace ordavin::gtk
