#include "gtk/protocol/callbacks.hpp"

#include <atomic>
#include <cstdlib>
#include <string>

namespace ordavin::gtk {
namespace {

// The web process has no log of the host's: a GLib message, at a level no G_DEBUG setting
// makes fatal.
void glib_sink(std::string_view what, const char* reason) noexcept {
  try {
    std::string text(what);
    text += " failed";
    if (reason != nullptr) text.append(": ").append(reason);
    g_log("ordavin", G_LOG_LEVEL_MESSAGE, "%s", text.c_str());
  } catch (...) {
    // Out of memory while reporting: nothing more can be said.
  }
}

std::atomic<FailureSink> g_sink{glib_sink};

// "... [with auto Handler = ordavin::gtk::on_x; R = ...]" (GCC) or "[Handler = &on_x, ...]"
// (clang): the handler's own name.
std::string_view handler_of(std::string_view trampoline) {
  constexpr std::string_view kKey = "Handler = ";
  const auto at = trampoline.find(kKey);
  if (at == std::string_view::npos) return trampoline;
  std::string_view rest = trampoline.substr(at + kKey.size());
  const auto end = rest.find_first_of(";,]");
  return end == std::string_view::npos ? rest : rest.substr(0, end);
}

}  // namespace

void set_failure_sink(FailureSink sink) noexcept { g_sink.store(sink != nullptr ? sink : glib_sink); }

void report_failure(std::string_view what, const char* reason) noexcept { g_sink.load()(what, reason); }

namespace callbacks {

void report_handler_failure(std::string_view trampoline, const char* reason) noexcept {
  try {
    report_failure("the callback " + std::string(handler_of(trampoline)), reason);
  } catch (...) {
    report_failure("a callback", reason);
  }
}

void mismatch(std::string_view trampoline, const char* signal, GType type, const char* why) noexcept {
  const std::string handler(handler_of(trampoline));
  g_error("%s cannot be connected to %s::%s: %s", handler.c_str(), g_type_name(type), signal, why);
  std::abort();  // g_error does not return; the compiler cannot know
}

}  // namespace callbacks
}  // namespace ordavin::gtk
