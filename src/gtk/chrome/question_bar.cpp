/*
 * Builds the question bar but neither places nor connects it: the caller packs it, shows it and
 * handles its response, including the one from the close button.
 */
#include "gtk/chrome/question_bar.hpp"

namespace ordavin::gtk {

GtkWidget* new_question_bar(GtkWidget* content) {
  GtkWidget* bar = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_QUESTION);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar), TRUE);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), content);
  gtk_info_bar_add_button(GTK_INFO_BAR(bar), "_Block", GTK_RESPONSE_REJECT);
  gtk_info_bar_add_button(GTK_INFO_BAR(bar), "_Allow", GTK_RESPONSE_ACCEPT);
  return bar;
}

}  // namespace ordavin::gtk
