/*
 * Puts a closable warning above the page that says why this session is not saved.
 */
#include "gtk/chrome/profile_bar.hpp"

#include "gtk/protocol/callbacks.hpp"
#include "gtk/ui/view_frame.hpp"

namespace ordavin::gtk {
namespace {

// Close is the one response offered, so the response id is not looked at; destroying the bar also
// takes it out of the box.
void on_response(GtkInfoBar* bar, gint) { gtk_widget_destroy(GTK_WIDGET(bar)); }

}  // namespace

void show_profile_bar(WebKitWebView* view, const std::string& why) {
  GtkBox* top = view_frame_top(view);
  // Without a place above the page the warning is skipped.
  if (top == nullptr) return;
  GtkWidget* bar = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_WARNING);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar), TRUE);
  const std::string text = "Sign-ins, site data and permission answers of this session are not saved: " + why +
                           ". They are forgotten when the window closes.";
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  // Selectable so that the user can copy the reason.
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
  connect<on_response>(GTK_INFO_BAR(bar), "response");
  gtk_box_pack_start(top, bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
}

}  // namespace ordavin::gtk
