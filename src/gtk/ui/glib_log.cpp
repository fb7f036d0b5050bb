#include "gtk/ui/glib_log.hpp"

#include <glib.h>

#include <string>

#include "support/log.hpp"

namespace ordavin::gtk {
namespace {

// Records of every level go out at levels that G_MESSAGES_DEBUG governs and that no G_DEBUG
// setting turns fatal: a page can cause an error record (an asset it asks for is missing), and
// that must never stop the host. The record's own level leads the text.
GLogLevelFlags glib_level(log::Level level) {
  switch (level) {
    case log::Level::Error:
    case log::Level::Warn:
    case log::Level::Info: return G_LOG_LEVEL_INFO;
    case log::Level::Debug:
    case log::Level::Trace: break;
  }
  return G_LOG_LEVEL_DEBUG;
}

}  // namespace

void route_log_to_glib() {
  // GLib writes its info and debug records to standard output by default; diagnostics belong on
  // standard error (the harness answers on standard output).
  g_log_writer_default_set_use_stderr(TRUE);
  if (g_log_writer_default_would_drop(G_LOG_LEVEL_DEBUG, kLogDomain)) return;
  log::set_sink([](log::Level level, std::string_view target, std::string_view message) {
    std::string text;
    text.reserve(target.size() + message.size() + 8);
    text.append(log::level_name(level)).append(" ").append(target).append(": ").append(message);
    g_log(kLogDomain, glib_level(level), "%s", text.c_str());
  });
}

}  // namespace ordavin::gtk
