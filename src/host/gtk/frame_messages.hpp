#pragma once
// The private protocol between the UI process and the web-process extension
// (web_extension.cpp). Neither name is visible to pages.

namespace ordavin::gtk {

// Web process -> UI: a string a frame posted, "(sstb)": body, the frame's document URL, the
// frame id, whether it is the main frame.
inline constexpr const char* kFrameMessage = "ordavin.frame-message";
// UI -> web process: evaluate a script in one frame, "(ts)": frame id, script.
inline constexpr const char* kFrameEval = "ordavin.frame-eval";
// Web process -> UI: Alt+Left or Alt+Right that the page did not take, "s": "back" or "forward".
inline constexpr const char* kHistoryKey = "ordavin.history-key";
// The native function the extension gives every frame at document creation; the message port
// script takes it and removes it before any page script runs.
inline constexpr const char* kNativePost = "__ordavinNativePost";

}  // namespace ordavin::gtk
