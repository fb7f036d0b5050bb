#pragma once
// The bar above the page in which the host asks the user something on a page's behalf (a
// permission, more downloads): the question, then Block and Allow, and a close button that
// refuses this once.
#include <gtk/gtk.h>

namespace ordavin::gtk {

// A new question bar holding `content`. Neither answer is the default, so a key pressed in the
// page never answers it. It answers with GTK_RESPONSE_ACCEPT (Allow), GTK_RESPONSE_REJECT (Block)
// or a close response.
GtkWidget* new_question_bar(GtkWidget* content);

}  // namespace ordavin::gtk
