#pragma once
// The private protocol that tells the UI process which frame is about to ask for a permission.
// WebKit's permission requests do not say which frame asked; a prompt must name that frame's
// origin. A script in every frame (js/permission_intents.js) wraps the page functions that ask
// for permissions and calls a native function of the web-process extension before and after
// each call; the extension adds the frame's origin, read where page scripts cannot reach it, and
// sends it on.

namespace ordavin::gtk {

// The native function the extension gives every frame at document creation; the script takes
// it and removes it before any page script runs. Called as (kind, call number, starting).
inline constexpr const char* kPermissionIntentFunction = "__ordavinPermissionIntent";
// Web process -> UI: "(sttbs)": kind, frame id, call number, starting (true) or settled
// (false), the frame's origin.
inline constexpr const char* kPermissionIntentMessage = "ordavin.permission-intent";

// The kinds of call the script reports.
inline constexpr const char* kIntentNotifications = "notifications";
inline constexpr const char* kIntentGeolocation = "geolocation";
inline constexpr const char* kIntentMedia = "media";  // camera, microphone, screen
inline constexpr const char* kIntentDevices = "devices";
inline constexpr const char* kIntentClipboard = "clipboard";
inline constexpr const char* kIntentMediaKeys = "media-keys";

// Sets up the extension's side (web process).
void install_permission_intents();

}  // namespace ordavin::gtk
