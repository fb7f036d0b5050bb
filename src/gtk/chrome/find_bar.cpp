#include "gtk/chrome/find_bar.hpp"

namespace ordavin::gtk {
namespace {

// Counting stops here; a page with more says so instead of a number.
constexpr guint kMaxCountedMatches = 1000;
constexpr auto kFindOptions =
    static_cast<guint32>(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND);

std::string count_text(guint matches) {
  if (matches == G_MAXUINT || matches > kMaxCountedMatches) {
    return "More than " + std::to_string(kMaxCountedMatches) + " matches";
  }
  return matches == 1 ? "1 match" : std::to_string(matches) + " matches";
}

GtkWidget* icon_button(const char* icon, const char* tooltip) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, tooltip);
  gtk_widget_set_can_focus(button, FALSE);  // the focus stays in the field
  return button;
}

}  // namespace

FindBar::FindBar(WebKitWebView* view)
    : view_(view), finder_(retain(webkit_web_view_get_find_controller(view))) {
  // Held until the bar object goes: the widget may be destroyed with its container first.
  bar_ = adopt(GTK_WIDGET(g_object_ref_sink(gtk_search_bar_new())));
  gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(bar_.get()), TRUE);
  // Over the page's top right corner, like a browser's find box; the page does not move.
  gtk_widget_set_halign(bar_.get(), GTK_ALIGN_END);
  gtk_widget_set_valign(bar_.get(), GTK_ALIGN_START);
  gtk_widget_set_margin_end(bar_.get(), 24);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  entry_ = gtk_search_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(entry_), 24);
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), "Find in page");
  count_ = gtk_label_new("");
  gtk_label_set_width_chars(GTK_LABEL(count_), 12);
  gtk_style_context_add_class(gtk_widget_get_style_context(count_), "dim-label");

  GtkWidget* arrows = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(arrows), "linked");
  GtkWidget* up = icon_button("go-up-symbolic", "Previous match (Shift+Enter)");
  GtkWidget* down = icon_button("go-down-symbolic", "Next match (Enter)");
  gtk_container_add(GTK_CONTAINER(arrows), up);
  gtk_container_add(GTK_CONTAINER(arrows), down);

  gtk_container_add(GTK_CONTAINER(row), entry_);
  gtk_container_add(GTK_CONTAINER(row), count_);
  gtk_container_add(GTK_CONTAINER(row), arrows);
  gtk_container_add(GTK_CONTAINER(bar_.get()), row);
  gtk_widget_show_all(row);

  connections_.add<on_search_changed>(entry_, "search-changed", this);
  connections_.add<on_entry_key>(entry_, "key-press-event", this);
  // The field's own bindings for Ctrl+G and Ctrl+Shift+G.
  connections_.add<on_next>(entry_, "next-match", this);
  connections_.add<on_previous>(entry_, "previous-match", this);
  connections_.add<on_previous>(up, "clicked", this);
  connections_.add<on_next>(down, "clicked", this);
  // Escape in the field, the close button and close() end search mode. (The field is not
  // connected to the bar, which would empty it: it keeps its text for the next Ctrl+F.)
  connections_.add<on_stop>(entry_, "stop-search", this);
  connections_.add<on_mode_changed>(bar_.get(), "notify::search-mode-enabled", this);
  connections_.add<on_counted>(finder_.get(), "counted-matches", this);
  connections_.add<on_not_found>(finder_.get(), "failed-to-find-text", this);
  connections_.add<on_view_destroyed>(view_, "destroy", this);
  connections_.add<on_load_changed>(view_, "load-changed", this);
}

FindBar::~FindBar() = default;  // connections_ goes first, undoing every connection

bool FindBar::is_open() const {
  return view_ != nullptr && gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar_.get())) != FALSE;
}

void FindBar::open() {
  if (view_ == nullptr) return;
  const bool was_open = is_open();
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_.get()), TRUE);
  gtk_widget_grab_focus(entry_);
  gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);  // typing replaces the text
  if (!was_open) search();  // the highlights of an earlier text come back
}

void FindBar::close() {
  if (view_ == nullptr) return;
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_.get()), FALSE);  // on_mode_changed does the rest
}

void FindBar::next() { step(+1); }
void FindBar::previous() { step(-1); }

void FindBar::search() {
  if (!is_open()) return;  // the field's delayed search-as-you-type after the bar closed
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
  searched_ = text != nullptr ? text : "";
  gtk_style_context_remove_class(gtk_widget_get_style_context(entry_), "error");
  if (searched_.empty()) {
    webkit_find_controller_search_finish(finder_.get());
    gtk_label_set_text(GTK_LABEL(count_), "");
    return;
  }
  webkit_find_controller_search(finder_.get(), searched_.c_str(), kFindOptions, kMaxCountedMatches);
  // The search's own answers count only what they moved over; the count is asked for apart.
  webkit_find_controller_count_matches(finder_.get(), searched_.c_str(), kFindOptions, kMaxCountedMatches);
}

void FindBar::step(int direction) {
  if (view_ == nullptr) return;
  if (!is_open()) {
    open();  // and its search selects the first match
    return;
  }
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
  // A text typed since the last search (the field waits a moment before it searches) is
  // searched first; the step then starts from its first match.
  if (searched_.empty() || searched_ != (text != nullptr ? text : "")) {
    search();
    return;
  }
  if (direction > 0) {
    webkit_find_controller_search_next(finder_.get());
  } else {
    webkit_find_controller_search_previous(finder_.get());
  }
}

void FindBar::on_search_changed(GtkSearchEntry*, FindBar* self) { self->search(); }
void FindBar::on_next(GtkWidget*, FindBar* self) { self->next(); }
void FindBar::on_previous(GtkWidget*, FindBar* self) { self->previous(); }
void FindBar::on_stop(GtkWidget*, FindBar* self) { self->close(); }

gboolean FindBar::on_entry_key(GtkWidget*, GdkEventKey* event, FindBar* self) {
  const guint modifiers = static_cast<guint>(event->state) & static_cast<guint>(gtk_accelerator_get_default_mod_mask());
  if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter && event->keyval != GDK_KEY_ISO_Enter) {
    return FALSE;
  }
  if (modifiers == 0) {
    self->next();
    return TRUE;
  }
  if (modifiers == GDK_SHIFT_MASK) {
    self->previous();
    return TRUE;
  }
  return FALSE;
}

void FindBar::on_mode_changed(GObject*, GParamSpec*, FindBar* self) {
  if (self->view_ == nullptr || self->is_open()) return;
  webkit_find_controller_search_finish(self->finder_.get());
  self->searched_.clear();
  gtk_widget_grab_focus(GTK_WIDGET(self->view_));
}

void FindBar::on_counted(WebKitFindController*, guint count, FindBar* self) {
  if (self->searched_.empty() || count == 0) return;  // a late answer to an ended search; "no matches" comes apart
  gtk_style_context_remove_class(gtk_widget_get_style_context(self->entry_), "error");
  gtk_label_set_text(GTK_LABEL(self->count_), count_text(count).c_str());
}

void FindBar::on_not_found(WebKitFindController*, FindBar* self) {
  if (self->searched_.empty()) return;
  gtk_style_context_add_class(gtk_widget_get_style_context(self->entry_), "error");
  gtk_label_set_text(GTK_LABEL(self->count_), "No matches");
}

// A new page under an open bar is searched for the same text.
void FindBar::on_load_changed(WebKitWebView*, WebKitLoadEvent event, FindBar* self) {
  if (event == WEBKIT_LOAD_FINISHED && self->is_open()) self->search();
}

// The page closed itself: nothing is left to search.
void FindBar::on_view_destroyed(GtkWidget*, FindBar* self) {
  self->view_ = nullptr;
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(self->bar_.get()), FALSE);
}

}  // namespace ordavin::gtk
