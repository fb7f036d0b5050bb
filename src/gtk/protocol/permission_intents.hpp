#pragma once
// The private protocol that tells the UI process which document is about to ask for a permission.
// WebKit's permission requests do not say which document asked; a prompt must name that
// document's origin. A script in every document (chrome/permissions/js/permission_intents.js)
// wraps the page functions that ask for permissions and calls a native of the web-process
// extension before and after each call (names.def spells the native and the kinds of call). The
// native is bound to the document it was made for; the extension adds that document's frame,
// serial and origin, fixed when the document's scripts were set up, and whether it is still its
// frame's current document: a kept function of a replaced document reports as one that cannot be
// told, whatever its frame shows now.

namespace ordavin::gtk {

// Web process -> UI: "(stttbbs)": kind, frame id, document serial, call number, starting (true)
// or settled (false), whether the document is still current, the document's origin.
inline constexpr const char* kPermissionIntentMessage = "ordavin.permission-intent";

}  // namespace ordavin::gtk
