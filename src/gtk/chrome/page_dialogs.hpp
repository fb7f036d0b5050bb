#pragma once
// The dialogs a page opens in its window (the print dialog, the file chooser) never keep the
// window from closing, and the print dialog does not come back for good.
//
// A modal dialog holds a grab on its window's group, and GTK drops a close request for any other
// window of the group while it lasts: a page that calls window.print() again each time the
// dialog is dismissed would keep the window on screen for ever. So the host sees every close
// request first: one that the grab would drop cancels the dialogs that belong to the window and
// is made again once they are gone, and while it waits the page opens no new dialog. Print
// requests without the user's input go through the print throttle (host/print_throttle.hpp);
// a refusal is logged.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace ordavin::gtk {

// Makes a close request of `window` close it through the dialogs that belong to it. Once per
// window, UI thread.
void close_through_dialogs(GtkWindow* window);

// Throttles the print dialogs of `view`'s pages and opens none of its dialogs while its window
// is closing. Before the web view's first load, UI thread.
void attach_page_dialogs(WebKitWebView* view);

}  // namespace ordavin::gtk
