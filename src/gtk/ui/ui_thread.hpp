#pragma once
// The one way onto the UI thread: a task queued on GLib's default main context. Callable from
// any thread; the task always runs later, never inside the caller. Tasks queued after the loop
// has stopped never run.
//
// And the one way back out of C++ into GLib, GTK and WebKit: every callback they call runs its
// body through guarded(), so that no exception unwinds through C frames.
#include <exception>
#include <functional>
#include <source_location>
#include <string_view>
#include <utility>

namespace ordavin::gtk {

void post_to_ui(std::function<void()> task);

// Makes the calling thread the UI thread: the one that runs GTK's loop, for the whole run.
void become_ui_thread();

// Whether the caller runs on the UI thread.
bool on_ui_thread();

// For the methods that only the UI thread may call (GTK and WebKit are not thread-safe): a call
// from another thread is the caller's fault; it is logged and stopped with std::logic_error,
// which the caller's task or command reports as its failure.
void require_ui_thread(std::source_location where = std::source_location::current());

// Logs that `what` failed, with the exception's text when there is one. Never throws.
void report_failure(std::string_view what, const char* reason) noexcept;

// Runs fn; an exception it throws is logged as a failure of `what` and goes no further. Returns
// whether fn ran to its end, so that a callback that owes WebKit an answer can still give one.
template <class Fn>
bool guarded(std::string_view what, Fn&& fn) noexcept {
  try {
    std::forward<Fn>(fn)();
    return true;
  } catch (const std::exception& e) {
    report_failure(what, e.what());
  } catch (...) {
    report_failure(what, nullptr);
  }
  return false;
}

}  // namespace ordavin::gtk
