#pragma once
// The widgets around a web view in its window: bars above it (questions to the user, such as
// permission prompts) and below it (downloads). The window holds the frame; the web view fills
// what the bars leave. The frame goes with its web view.
#include <webkit2/webkit2.h>

namespace ordavin::gtk {

// A frame around `view`, for the window to hold in place of the bare web view. `content` is what
// fills the frame between its bars: the web view itself, or a container that holds it.
GtkWidget* view_frame_new(WebKitWebView* view, GtkWidget* content);

// The boxes above and below a web view in its frame (children are packed top to bottom);
// nullptr for a web view that is in no frame, or whose frame is gone.
GtkBox* view_frame_top(WebKitWebView* view);
GtkBox* view_frame_bottom(WebKitWebView* view);

}  // namespace ordavin::gtk
