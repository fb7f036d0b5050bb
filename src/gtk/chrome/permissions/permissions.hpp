#pragma once
// Permission prompts. When a page asks for a permission (notifications, location, camera,
// microphone, screen sharing, clipboard reading, protected content, cookies in a third-party
// frame), a bar above the web view names the asking frame's origin and offers Allow and Block.
// The answer is remembered for that origin in the browser profile (permissions.json) and used
// again without asking, also after a restart; closing the bar refuses this once. Nothing is
// granted without the user's answer: a request whose origin cannot be told (no intent from the
// asking frame's script, or frames of different origins asking for the same thing at once) is
// refused without a prompt and logged. Allowed notifications go to the desktop's notification
// service (WebKit's own handling). Pointer lock keeps WebKit's default (allowed, no prompt), as
// the Windows browser has no prompt for it either; device lists follow the camera and
// microphone answers.
#include <webkit2/webkit2.h>

#include <string>

namespace ordavin::gtk {

// Loads the remembered answers from `profile_folder` and answers the context's notification
// permission set-up from them. Once per context, before its web views exist. UI thread.
void handle_permissions(WebKitWebContext* context, const std::string& profile_folder);

// Prompts for the requests of `view` and adds the intents script to its scripts. Before the
// web view's first load. UI thread.
void attach_permission_prompts(WebKitWebView* view);

}  // namespace ordavin::gtk
