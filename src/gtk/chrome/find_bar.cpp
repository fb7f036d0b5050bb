#include "gtk/chrome/find_bar.hpp"

#include <memory>
#include <string_view>

namespace ordavin::gtk::js {
extern const std::string_view kJsFindInPage;
}

namespace ordavin::gtk {
namespace {

constexpr const char* kFindWorld = "ordavin-find";
// Every match on a warm yellow, the current one on orange, both with dark text: they read on a
// light page and on a dark one. Important rules at the author's level: WebKit takes a
// highlight's text colour only from there, and the page's own rules (which do not know these
// names anyway) cannot outweigh them.
constexpr const char* kHighlightStyle =
    "::highlight(ordavin-find-match) { background-color: #ffe45c !important; color: #1a1a1a !important; }\n"
    "::highlight(ordavin-find-current) { background-color: #ff9232 !important; color: #000000 !important; }\n";


GtkWidget* icon_button(const char* icon, const char* tooltip) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, tooltip);
  gtk_widget_set_can_focus(button, FALSE);  // the focus stays in the field
  return button;
}

guint uint_property(JSCValue* object, const char* name) {
  auto value = adopt(jsc_value_object_get_property(object, name));
  if (!value || !jsc_value_is_number(value.get())) return 0;
  const double number = jsc_value_to_double(value.get());
  return number > 0 && number < 1e9 ? static_cast<guint>(number) : 0;
}

}  // namespace

FindBar::FindBar(WebKitWebView* view) : view_(view), cancellable_(adopt(g_cancellable_new())) {
  // Held until the bar object goes: the widget may be destroyed with its container first. The
  // bar itself is made inside it when it is first opened: most pages are never searched, and its
  // field and buttons would cost the window's first showing their styles and icons.
  slot_ = adopt(GTK_WIDGET(g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))));

  WebKitUserStyleSheet* style = webkit_user_style_sheet_new(kHighlightStyle, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_STYLE_LEVEL_AUTHOR, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(webkit_web_view_get_user_content_manager(view_), style);
  webkit_user_style_sheet_unref(style);  // the manager keeps its own reference

  connections_.add<on_view_destroyed>(view_, "destroy", this);
  connections_.add<on_load_changed>(view_, "load-changed", this);
}

bool FindBar::build() {
  if (bar_) return true;
  GtkWidget* slot = slot_.get();
  // Not once the page's container is going, or has gone.
  if (gtk_widget_in_destruction(slot) || gtk_widget_get_parent(slot) == nullptr) return false;
  bar_ = adopt(GTK_WIDGET(g_object_ref_sink(gtk_search_bar_new())));
  gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(bar_.get()), TRUE);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  // Small at least, so that the bar above the page never keeps the window from its smallest
  // size; wider where there is room.
  entry_ = gtk_search_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(entry_), 10);
  gtk_entry_set_max_width_chars(GTK_ENTRY(entry_), 28);
  gtk_widget_set_hexpand(entry_, TRUE);
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), "Find in page");
  count_ = gtk_label_new("");
  gtk_label_set_width_chars(GTK_LABEL(count_), 9);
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
  gtk_widget_show_all(bar_.get());
  gtk_container_add(GTK_CONTAINER(slot), bar_.get());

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
  return true;
}

// connections_ goes first, undoing every connection; answers still on their way find no bar.
FindBar::~FindBar() { g_cancellable_cancel(cancellable_.get()); }

bool FindBar::is_open() const {
  return view_ != nullptr && bar_ && gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar_.get())) != FALSE;
}

void FindBar::open() {
  if (view_ == nullptr || !build()) return;
  const bool was_open = is_open();
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_.get()), TRUE);
  gtk_widget_grab_focus(entry_);
  gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);  // typing replaces the text
  if (!was_open) search();  // the highlights of an earlier text come back
}

void FindBar::close() {
  if (view_ == nullptr || !bar_) return;
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_.get()), FALSE);  // on_mode_changed does the rest
}

void FindBar::next() { step(+1); }
void FindBar::previous() { step(-1); }

void FindBar::run(const char* operation, const std::string& text) {
  if (view_ == nullptr) return;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "op", "s", operation);
  g_variant_dict_insert(&arguments, "text", "s", text.c_str());
  // The text goes in as an argument, never into the script's source.
  webkit_web_view_call_async_javascript_function(
      view_, js::kJsFindInPage.data(), static_cast<gssize>(js::kJsFindInPage.size()), g_variant_dict_end(&arguments),
      kFindWorld, nullptr, cancellable_.get(), callback<on_answer>(), new Pending{this, ++asked_});
}

void FindBar::on_answer(GObject* view, GAsyncResult* result, Pending* data) {
  std::unique_ptr<Pending> pending(data);
  GErrorHandle error;
  auto value = adopt(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, out(error)));
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the bar is gone
  FindBar* self = pending->bar;
  if (pending->serial != self->asked_ || self->searched_.empty()) return;  // a later one is on its way
  if (!value || !jsc_value_is_object(value.get())) {
    self->show_answer(0, false, 0);  // a page without a document to search (or a failed script)
    return;
  }
  auto more = adopt(jsc_value_object_get_property(value.get(), "more"));
  self->show_answer(uint_property(value.get(), "count"), more && jsc_value_to_boolean(more.get()),
                    uint_property(value.get(), "index"));
}

void FindBar::show_answer(guint count, bool more, guint index) {
  GtkStyleContext* style = gtk_widget_get_style_context(entry_);
  if (count == 0) {
    gtk_style_context_add_class(style, "error");
    gtk_label_set_text(GTK_LABEL(count_), "No matches");
    return;
  }
  gtk_style_context_remove_class(style, "error");
  std::string text = std::to_string(index) + " of " + std::to_string(count) + (more ? "+" : "");
  gtk_label_set_text(GTK_LABEL(count_), text.c_str());
}

void FindBar::search() {
  if (!is_open()) return;  // the field's delayed search-as-you-type after the bar closed
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
  searched_ = text != nullptr ? text : "";
  gtk_style_context_remove_class(gtk_widget_get_style_context(entry_), "error");
  if (searched_.empty()) {
    ++asked_;
    run("clear", "");
    gtk_label_set_text(GTK_LABEL(count_), "");
    return;
  }
  run("search", searched_);
}

void FindBar::step(int direction) {
  if (view_ == nullptr) return;
  if (!is_open()) {
    open();  // and its search makes the first match the current one
    return;
  }
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
  // A text typed since the last search (the field waits a moment before it searches) is
  // searched first; the step then starts from its first match.
  if (searched_.empty() || searched_ != (text != nullptr ? text : "")) {
    search();
    return;
  }
  run(direction > 0 ? "next" : "previous", searched_);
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
  self->searched_.clear();
  self->run("clear", "");
  gtk_widget_grab_focus(GTK_WIDGET(self->view_));
}

// A new page under an open bar is searched for the same text.
void FindBar::on_load_changed(WebKitWebView*, WebKitLoadEvent event, FindBar* self) {
  if (event == WEBKIT_LOAD_FINISHED && self->is_open()) self->search();
}

// The page closed itself: nothing is left to search.
void FindBar::on_view_destroyed(GtkWidget*, FindBar* self) {
  g_cancellable_cancel(self->cancellable_.get());
  self->view_ = nullptr;
  // A bar that goes, or went, with the page's container is left as it is: once destroyed it has
  // no parent and no inner widgets left to close.
  GtkWidget* bar = self->bar_.get();
  if (bar != nullptr && !gtk_widget_in_destruction(bar) && gtk_widget_get_parent(bar) != nullptr) {
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar), FALSE);
  }
}

}  // namespace ordavin::gtk
