#pragma once
// A main-frame load that fails, or that makes no progress for a long time, never leaves a blank
// window or a bare line of text. The web view shows a page that names the address and says in
// words what went wrong (no network, an unknown host, a refused connection, no answer, a
// certificate problem, an interrupted connection), with a Retry button (Enter and F5 work too).
// The window tries again by itself at growing intervals and as soon as the network comes back.
// A certificate problem never offers to go on. Subframes and fetches that fail are the page's
// business. Each failure is logged as a warning.
//
// The error page is shown under an opaque origin: it is the host's text, and it must not carry
// the failed site's origin (its storage, cookies, or what the page bridge grants that origin).
// Whatever of the address or of the error goes into it is escaped.
//
// While a main-frame load is under way a thin progress line runs along the top of the web view.
#include <webkit2/webkit2.h>

#include <string>

namespace ordavin::gtk {

struct LoadTimes {
  // A main-frame load that has had no answer, and no progress, for this long is given up.
  double stall_seconds = 30;
  // The first automatic retry after a failure; each further one waits twice as long, up to
  // longest_retry_seconds.
  double first_retry_seconds = 5;
  double longest_retry_seconds = 300;
};

// Watches `view`'s main-frame loads (its label names it in the log). UI thread.
void show_error_pages(WebKitWebView* view, const std::string& label, const LoadTimes& times);

// Wraps `content` (which holds `view`) in an overlay carrying the view's progress line.
GtkWidget* with_load_progress(WebKitWebView* view, GtkWidget* content);

}  // namespace ordavin::gtk
