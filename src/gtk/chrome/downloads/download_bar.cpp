#include "gtk/chrome/downloads/download_bar.hpp"

#include <glib/gstdio.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gtk/chrome/downloads/download_open.hpp"
#include "gtk/protocol/callbacks.hpp"
#include "gtk/protocol/glib_handles.hpp"
#include "gtk/ui/view_frame.hpp"

namespace ordavin::gtk {
namespace {

// Finished downloads kept in the list beyond the newest one; running ones are always kept.
constexpr unsigned kMaxFinished = 50;
// The list's height before it scrolls, in pixels.
constexpr int kListHeight = 360;
constexpr const char* kBarKey = "ordavin-download-bar";         // on the frame's bottom box: the bar
constexpr const char* kStateKey = "ordavin-download-bar-state";  // on the bar: its Bar
constexpr const char* kRowBarKey = "ordavin-download-row-bar";   // on a row: its bar
constexpr const char* kItemKey = "ordavin-download";

std::string size_text(guint64 bytes) { return GCharHandle(g_format_size(bytes)).get(); }

std::string base_name(const std::string& path) { return GCharHandle(g_path_get_basename(path.c_str())).get(); }

bool running(const Item& item) { return item.state == State::Starting || item.state == State::Running; }

// The bar of one web view: one row of the window, whatever the number of downloads. It shows the
// newest download; the others are in a list behind the "more" button, newest first.
struct Bar {
  GtkWidget* widget = nullptr;   // the bar itself, in the frame's bottom box
  GtkWidget* current = nullptr;  // holds the newest row
  GtkWidget* more = nullptr;     // the button that opens the list
  GtkWidget* popover = nullptr;
  GtkWidget* list = nullptr;     // the other rows
  GtkWidget* remove_finished = nullptr;
};

Bar* bar_state(GtkWidget* bar) { return attached<Bar>(bar, kStateKey); }

std::vector<GtkWidget*> children(GtkWidget* container) {
  std::vector<GtkWidget*> found;
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* child = list; child != nullptr; child = child->next) found.push_back(GTK_WIDGET(child->data));
  g_list_free(list);
  return found;
}

// The item a row shows; the row holds it.
ItemPtr item_of(GtkWidget* row) {
  auto* held = attached<ItemPtr>(row, kItemKey);
  return held != nullptr ? *held : nullptr;
}

// What the row says when the desktop cannot open what was saved.
OpenFailed tell_row(const ItemPtr& item) {
  return [item](const std::string& why) {
    if (item->status != nullptr) gtk_label_set_text(item->status, ("Cannot open it: " + why).c_str());
  };
}

// The button's label and whether the list has anything to remove.
void update_more(Bar& bar) {
  const auto others = children(bar.list);
  if (others.empty()) {
    gtk_popover_popdown(GTK_POPOVER(bar.popover));
    gtk_widget_hide(bar.more);
    return;
  }
  const std::string label = std::to_string(others.size()) + " more";
  gtk_button_set_label(GTK_BUTTON(bar.more), label.c_str());
  gtk_widget_show(bar.more);
  const bool finished = std::any_of(others.begin(), others.end(), [](GtkWidget* row) {
    auto item = item_of(row);
    return item && !running(*item);
  });
  gtk_widget_set_sensitive(bar.remove_finished, finished);
}

// Moves `row` into `box` at `position`, without ending it.
void move_row(GtkWidget* row, GtkWidget* box, int position) {
  g_object_ref(row);
  if (GtkWidget* parent = gtk_widget_get_parent(row)) gtk_container_remove(GTK_CONTAINER(parent), row);
  gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(box), row, position);
  g_object_unref(row);
}

// The bar after a row went: the newest of the list takes the free place; an empty bar goes.
void refill(Bar& bar) {
  if (children(bar.current).empty()) {
    const auto others = children(bar.list);
    if (others.empty()) {
      gtk_widget_destroy(bar.widget);
      return;
    }
    move_row(others.front(), bar.current, 0);
  }
  update_more(bar);
}

// The bar a row belongs to (rows never outlive their bar: the list's go with it).
Bar* bar_of_row(GtkWidget* row) {
  auto* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(row), kRowBarKey));
  return bar != nullptr ? bar_state(bar) : nullptr;
}

void remove_row(GtkWidget* row) {
  Bar* bar = bar_of_row(row);
  gtk_widget_destroy(row);
  if (bar != nullptr) refill(*bar);
}

// A button of the row's that acts on the row (connected for as long as the row lives).
template <auto Clicked>
GtkWidget* add_button(GtkWidget* box, const char* label, GtkWidget* row) {
  GtkWidget* button = gtk_button_new_with_mnemonic(label);
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  connect_object<Clicked>(button, "clicked", row);
  gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  gtk_widget_show(button);
  return button;
}

void on_cancel_clicked(GtkButton*, GtkWidget* row) {
  if (auto item = item_of(row); item && item->download) webkit_download_cancel(item->download.get());
}

void on_open_clicked(GtkButton*, GtkWidget* row) {
  if (auto item = item_of(row); item && !item->saved.empty()) open_saved_file(item->saved, tell_row(item));
}

void on_show_clicked(GtkButton*, GtkWidget* row) {
  if (auto item = item_of(row); item && !item->saved.empty()) show_saved_file(item->saved, tell_row(item));
}

void on_remove_clicked(GtkButton*, GtkWidget* row) { remove_row(row); }

void on_remove_finished_clicked(GtkButton*, GtkWidget* bar) {
  Bar* state = bar_state(bar);
  if (state == nullptr) return;
  for (GtkWidget* row : children(state->list)) {
    if (auto item = item_of(row); item && !running(*item)) gtk_widget_destroy(row);
  }
  refill(*state);
}

// A row that goes while its download runs (its page or window closed) ends the download.
void on_row_destroyed(GtkWidget* row) {
  ItemPtr item = item_of(row);
  if (!item) return;
  item->row = nullptr;
  item->title = item->status = nullptr;
  item->progress = item->actions = nullptr;
  if (running(*item) && item->download != nullptr) {
    item->state = State::Cancelled;
    webkit_download_cancel(item->download.get());
    remove_partial(*item);
  }
}

GtkWidget* make_list(Bar& bar) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  g_object_set(box, "margin", 6, nullptr);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_min_content_width(GTK_SCROLLED_WINDOW(scrolled), 560);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled), kListHeight);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
  bar.list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(scrolled), bar.list);
  gtk_box_pack_start(GTK_BOX(box), scrolled, TRUE, TRUE, 0);
  bar.remove_finished = gtk_button_new_with_mnemonic("_Remove Finished");
  gtk_widget_set_halign(bar.remove_finished, GTK_ALIGN_END);
  connect_object<on_remove_finished_clicked>(bar.remove_finished, "clicked", bar.widget);
  gtk_box_pack_start(GTK_BOX(box), bar.remove_finished, FALSE, FALSE, 0);
  gtk_widget_show_all(box);
  return box;
}

void on_bar_destroyed(GtkWidget* bar, GtkBox* bottom) {
  g_object_set_data(G_OBJECT(bottom), kBarKey, nullptr);
  // The list's rows end with the bar (and so do their downloads).
  if (Bar* owned = bar_state(bar); owned != nullptr && owned->popover != nullptr) {
    GtkWidget* popover = owned->popover;
    owned->popover = nullptr;
    gtk_widget_destroy(popover);
  }
}

void destroy_button(GtkWidget* button, void*) { gtk_widget_destroy(button); }

GtkWidget* bar_of(WebKitWebView* view) {
  GtkBox* bottom = view_frame_bottom(view);
  if (bottom == nullptr) return nullptr;
  if (auto* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(bottom), kBarKey))) return bar;
  GtkWidget* widget = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  Bar* state = attach(widget, kStateKey, std::make_unique<Bar>());
  state->widget = widget;
  gtk_box_pack_start(GTK_BOX(state->widget), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);
  GtkWidget* strip = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_pack_start(GTK_BOX(state->widget), strip, FALSE, FALSE, 0);
  state->current = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(strip), state->current, TRUE, TRUE, 0);
  state->more = gtk_menu_button_new();
  gtk_widget_set_valign(state->more, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_end(state->more, 6);
  gtk_widget_set_tooltip_text(state->more, "The other downloads");
  gtk_menu_button_set_direction(GTK_MENU_BUTTON(state->more), GTK_ARROW_UP);
  state->popover = gtk_popover_new(state->more);
  gtk_container_add(GTK_CONTAINER(state->popover), make_list(*state));
  gtk_menu_button_set_popover(GTK_MENU_BUTTON(state->more), state->popover);
  gtk_box_pack_end(GTK_BOX(strip), state->more, FALSE, FALSE, 0);
  gtk_box_pack_end(bottom, state->widget, FALSE, FALSE, 0);
  g_object_set_data(G_OBJECT(bottom), kBarKey, state->widget);
  connect_object<on_bar_destroyed>(state->widget, "destroy", bottom);
  gtk_widget_show_all(state->widget);
  gtk_widget_hide(state->more);
  return state->widget;
}

// Keeps the list short: beyond kMaxFinished, the oldest finished rows go first.
void trim_list(Bar& bar) {
  auto rows = children(bar.list);
  std::size_t finished = 0;
  for (GtkWidget* row : rows) {
    if (auto item = item_of(row); item && !running(*item)) ++finished;
  }
  for (auto row = rows.rbegin(); row != rows.rend() && finished > kMaxFinished; ++row) {
    if (auto item = item_of(*row); item && !running(*item)) {
      gtk_widget_destroy(*row);
      --finished;
    }
  }
}

}  // namespace

void add_row(const ItemPtr& item, WebKitWebView* view) {
  GtkWidget* bar_widget = bar_of(view);
  if (bar_widget == nullptr) return;
  Bar& bar = *bar_state(bar_widget);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  g_object_set(row, "margin-start", 12, "margin-end", 6, "margin-top", 6, "margin-bottom", 6, nullptr);
  attach(row, kItemKey, std::make_unique<ItemPtr>(item));

  GtkWidget* text = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  GtkWidget* title = gtk_label_new(nullptr);
  GtkWidget* status = gtk_label_new(nullptr);
  for (GtkWidget* label : {title, status}) {
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
    gtk_label_set_selectable(GTK_LABEL(label), FALSE);
    gtk_box_pack_start(GTK_BOX(text), label, FALSE, FALSE, 0);
  }
  gtk_style_context_add_class(gtk_widget_get_style_context(status), "dim-label");
  gtk_box_pack_start(GTK_BOX(row), text, TRUE, TRUE, 0);

  GtkWidget* progress = gtk_progress_bar_new();
  gtk_widget_set_size_request(progress, 160, -1);
  gtk_widget_set_valign(progress, GTK_ALIGN_CENTER);
  gtk_box_pack_start(GTK_BOX(row), progress, FALSE, FALSE, 0);
  GtkWidget* actions = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_pack_start(GTK_BOX(row), actions, FALSE, FALSE, 0);
  connect<on_row_destroyed>(row, "destroy");
  g_object_set_data(G_OBJECT(row), kRowBarKey, bar.widget);
  gtk_widget_show_all(row);

  // The newest download takes the bar's place; the one there goes to the top of the list.
  for (GtkWidget* shown : children(bar.current)) move_row(shown, bar.list, 0);
  gtk_box_pack_start(GTK_BOX(bar.current), row, FALSE, FALSE, 0);
  trim_list(bar);
  update_more(bar);

  item->row = row;
  item->title = GTK_LABEL(title);
  item->status = GTK_LABEL(status);
  item->progress = progress;
  item->actions = actions;
}

void show_progress(Item& item) {
  if (item.row == nullptr || item.download == nullptr) return;
  const guint64 received = webkit_download_get_received_data_length(item.download.get());
  WebKitURIResponse* response = webkit_download_get_response(item.download.get());
  const guint64 total = response != nullptr ? webkit_uri_response_get_content_length(response) : 0;
  if (total > 0) {
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(item.progress),
                                  std::min(1.0, static_cast<double>(received) / static_cast<double>(total)));
    gtk_label_set_text(item.status, (size_text(received) + " of " + size_text(total)).c_str());
  } else {
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(item.progress));
    gtk_label_set_text(item.status, size_text(received).c_str());
  }
}

void show_state(const ItemPtr& item) {
  if (item->row == nullptr) return;
  GtkWidget* row = item->row;
  gtk_container_foreach(GTK_CONTAINER(item->actions), callback<destroy_button>(), nullptr);
  switch (item->state) {
    case State::Waiting:
    case State::Starting:
    case State::Running:
      gtk_label_set_text(item->title, item->name.empty() ? "Starting download…" : item->name.c_str());
      if (item->state != State::Running) gtk_label_set_text(item->status, "Starting…");
      add_button<on_cancel_clicked>(item->actions, "_Cancel", row);
      return;
    case State::Saved: {
      gtk_widget_hide(item->progress);
      gtk_label_set_text(item->title, base_name(item->saved).c_str());
      GStatBuf info;
      const std::string size =
          g_stat(item->saved.c_str(), &info) == 0 ? " · " + size_text(static_cast<guint64>(info.st_size)) : "";
      gtk_label_set_text(item->status, ("Saved" + size).c_str());
      add_button<on_open_clicked>(item->actions, "_Open", row);
      add_button<on_show_clicked>(item->actions, "_Show in Folder", row);
      break;
    }
    case State::Failed:
      gtk_widget_hide(item->progress);
      gtk_label_set_text(item->title, item->name.empty() ? "Download" : item->name.c_str());
      gtk_label_set_text(item->status, ("Failed: " + item->failure).c_str());
      break;
    case State::Cancelled:
      gtk_widget_hide(item->progress);
      gtk_label_set_text(item->title, item->name.empty() ? "Download" : item->name.c_str());
      gtk_label_set_text(item->status, "Cancelled");
      break;
  }
  GtkWidget* remove = add_button<on_remove_clicked>(item->actions, nullptr, row);
  gtk_button_set_image(GTK_BUTTON(remove), gtk_image_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON));
  gtk_button_set_relief(GTK_BUTTON(remove), GTK_RELIEF_NONE);
  gtk_widget_set_tooltip_text(remove, "Remove from list");
  // A finished row in the list can now be removed with the others.
  if (Bar* bar = bar_of_row(row)) update_more(*bar);
}

}  // namespace ordavin::gtk
