#pragma once
// A web process that ends unexpectedly never leaves a frozen window: the rule of
// host/crash_recovery.hpp, carried out in a web view. The crash page says what happened, with a
// Reload button; the bar, when even that page does not survive, stands above the web view.
#include <webkit2/webkit2.h>

#include <string>

namespace ordavin::gtk {

// Watches `view` (its label names it in the log; `start_url` is reloaded when the crash came
// before anything was shown). UI thread.
void recover_from_crashes(WebKitWebView* view, const std::string& label, const std::string& start_url);

}  // namespace ordavin::gtk
