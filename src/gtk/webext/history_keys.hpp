#pragma once
// Alt+Left and Alt+Right, seen from inside the page (js/history_keys.js): the web-process side
// watches every frame and tells the web view (kHistoryKey) of each one the page did not take, and
// of each press of the mouse's back or forward button, whether the page took it or left it.

namespace ordavin::gtk {

// Web process: watches the keys of every frame from now on.
void watch_history_keys();

}  // namespace ordavin::gtk
