#pragma once
// The browser's own shortcut keys around a web view, which WebKitGTK leaves to its embedder:
//
//   F5, Ctrl+R                          reload
//   Ctrl+Shift+R, Ctrl+F5, Shift+F5     reload, bypassing the cache
//   Alt+Left, Alt+Right, Back, Forward  history back and forward (also the mouse's buttons 8 and 9)
//   Escape                              stop a load in progress (or close the find bar)
//   Ctrl+P                              print the page (the system's print dialog)
//   Ctrl+F                              find in the page
//   F3, Ctrl+G / Shift+F3, Ctrl+Shift+G next / previous match
//
// A key reaches them only when the page did not take it: WebKit hands every key to the page
// first and passes on the ones the page left alone (no preventDefault, no editing command).
// Arrow keys it never passes on, so Alt+Left and Alt+Right are watched from inside the page
// (history_keys.hpp).
// Zoom keys and developer tools keys have no entry here, so they stay without effect.
#include <webkit2/webkit2.h>

namespace ordavin::gtk {

// Puts `view` into a container that also carries the find bar, and answers the keys above for
// it. Returns the container, to be added to the window in the web view's place.
GtkWidget* with_browser_keys(WebKitWebView* view);

}  // namespace ordavin::gtk
