/*
 * Stacks a top box, the content and a bottom box in one frame, and stores the two boxes as data on
 * the web view, so that they can be found from the view alone.
 */
#include "gtk/ui/view_frame.hpp"

#include "gtk/protocol/callbacks.hpp"

namespace ordavin::gtk {
namespace {

constexpr const char* kTopKey = "ordavin-frame-top";
constexpr const char* kBottomKey = "ordavin-frame-bottom";

// Either box's end clears both keys, since both boxes go with the same frame.
void forget_boxes(GtkWidget*, WebKitWebView* view) {
  g_object_set_data(G_OBJECT(view), kTopKey, nullptr);
  g_object_set_data(G_OBJECT(view), kBottomKey, nullptr);
}

void destroy_frame(WebKitWebView*, GtkWidget* frame) { gtk_widget_destroy(frame); }

// The boxes are looked up through the web view; a destroyed box is forgotten.
void remember(WebKitWebView* view, const char* key, GtkWidget* box) {
  // The view stores a bare pointer without a reference; the "destroy" handler has to clear it, or
  // box_of would return a freed widget.
  g_object_set_data(G_OBJECT(view), key, box);
  connect_object<forget_boxes>(box, "destroy", view);
}

GtkBox* box_of(WebKitWebView* view, const char* key) {
  return view != nullptr ? static_cast<GtkBox*>(g_object_get_data(G_OBJECT(view), key)) : nullptr;
}

}  // namespace

GtkWidget* view_frame_new(WebKitWebView* view, GtkWidget* content) {
  GtkWidget* frame = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* top = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* bottom = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(frame), top, FALSE, FALSE, 0);
  // Only the content expands, so a bar's height is taken from the content.
  gtk_box_pack_start(GTK_BOX(frame), content, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(frame), bottom, FALSE, FALSE, 0);
  remember(view, kTopKey, top);
  remember(view, kBottomKey, bottom);
  // A page that closes itself takes its bars along: the window stays empty.
  connect_object<destroy_frame>(view, "destroy", frame);
  return frame;
}

GtkBox* view_frame_top(WebKitWebView* view) { return box_of(view, kTopKey); }
GtkBox* view_frame_bottom(WebKitWebView* view) { return box_of(view, kBottomKey); }

}  // namespace ordavin::gtk
