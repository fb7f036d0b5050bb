#pragma once
// The host's log records on Linux: GLib's log under the domain "ordavin", so that
// G_MESSAGES_DEBUG=ordavin (or =all) shows them on standard error.

namespace ordavin::gtk {

inline constexpr const char* kLogDomain = "ordavin";

// Sends all of GLib's log to standard error, and installs the log facility's sink when GLib's log
// would show the domain's debug records; otherwise there is none and the records go nowhere.
// Call once, before the host starts.
void route_log_to_glib();

}  // namespace ordavin::gtk
