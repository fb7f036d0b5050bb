#pragma once
// A web process that ends unexpectedly never leaves a frozen window. The web view shows a page
// that says what happened, with a Reload button, and reloads what it was showing. A page that
// ends its process again soon after such a reload stays on that page until the user reloads it,
// so a crash loop ends there and never spins; should even that page not survive, a bar above the
// web view says so and offers the reload. Each unexpected end is logged as a warning.
#include <webkit2/webkit2.h>

#include <string>

namespace ordavin::gtk {

// Watches `view` (its label names it in the log; `start_url` is reloaded when the crash came
// before anything was shown). UI thread.
void recover_from_crashes(WebKitWebView* view, const std::string& label, const std::string& start_url);

}  // namespace ordavin::gtk
