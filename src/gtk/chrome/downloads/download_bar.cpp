#include "gtk/chrome/downloads/download_bar.hpp"

#include <glib/gstdio.h>

#include <string>

#include "gtk/chrome/downloads/download_open.hpp"
#include "gtk/protocol/callbacks.hpp"
#include "gtk/protocol/glib_handles.hpp"
#include "gtk/ui/view_frame.hpp"

namespace ordavin::gtk {
namespace {

constexpr unsigned kMaxRows = 5;
constexpr const char* kBarKey = "ordavin-download-bar";
constexpr const char* kItemKey = "ordavin-download";

std::string size_text(guint64 bytes) { return GCharHandle(g_format_size(bytes)).get(); }

std::string base_name(const std::string& path) { return GCharHandle(g_path_get_basename(path.c_str())).get(); }

// What the row says when the desktop cannot open what was saved.
OpenFailed tell_row(const ItemPtr& item) {
  return [item](const std::string& why) {
    if (item->status != nullptr) gtk_label_set_text(item->status, ("Cannot open it: " + why).c_str());
  };
}

// The item a row shows; the row holds it.
ItemPtr item_of(GtkWidget* row) {
  auto* held = attached<ItemPtr>(row, kItemKey);
  return held != nullptr ? *held : nullptr;
}

void remove_row(GtkWidget* row) {
  GtkWidget* bar = gtk_widget_get_parent(row);
  gtk_widget_destroy(row);
  if (bar != nullptr) {
    GList* rest = gtk_container_get_children(GTK_CONTAINER(bar));
    // The separator above the rows is all that is left: the bar goes.
    if (rest != nullptr && rest->next == nullptr) gtk_widget_destroy(bar);
    g_list_free(rest);
  }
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

// A row that goes while its download runs (its page or window closed) ends the download.
void on_row_destroyed(GtkWidget* row) {
  ItemPtr item = item_of(row);
  if (!item) return;
  item->row = nullptr;
  item->title = item->status = nullptr;
  item->progress = item->actions = nullptr;
  if ((item->state == State::Starting || item->state == State::Running) && item->download != nullptr) {
    item->state = State::Cancelled;
    webkit_download_cancel(item->download.get());
    remove_partial(*item);
  }
}

void forget_bar(GtkWidget*, GtkBox* bottom) { g_object_set_data(G_OBJECT(bottom), kBarKey, nullptr); }

void destroy_button(GtkWidget* button, void*) { gtk_widget_destroy(button); }

GtkWidget* bar_of(WebKitWebView* view) {
  GtkBox* bottom = view_frame_bottom(view);
  if (bottom == nullptr) return nullptr;
  if (auto* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(bottom), kBarKey))) return bar;
  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(bar), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);
  gtk_box_pack_end(bottom, bar, FALSE, FALSE, 0);
  g_object_set_data(G_OBJECT(bottom), kBarKey, bar);
  connect_object<forget_bar>(bar, "destroy", bottom);
  gtk_widget_show_all(bar);
  return bar;
}

// Keeps the bar short: the oldest finished rows go first.
void trim_bar(GtkWidget* bar) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(bar));
  unsigned rows = g_list_length(children) - 1;  // less the separator
  for (GList* child = children->next; child != nullptr && rows >= kMaxRows; child = child->next) {
    ItemPtr item = item_of(GTK_WIDGET(child->data));
    if (item && item->state != State::Starting && item->state != State::Running) {
      gtk_widget_destroy(GTK_WIDGET(child->data));
      --rows;
    }
  }
  g_list_free(children);
}

}  // namespace

void add_row(const ItemPtr& item, WebKitWebView* view) {
  GtkWidget* bar = bar_of(view);
  if (bar == nullptr) return;
  trim_bar(bar);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  g_object_set(row, "margin-start", 12, "margin-end", 6, "margin-top", 6, "margin-bottom", 6, nullptr);
  attach(row, kItemKey, std::make_unique<ItemPtr>(item));

  GtkWidget* text = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  GtkWidget* title = gtk_label_new(nullptr);
  GtkWidget* status = gtk_label_new(nullptr);
  for (GtkWidget* label : {title, status}) {
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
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

  gtk_box_pack_start(GTK_BOX(bar), row, FALSE, FALSE, 0);
  connect<on_row_destroyed>(row, "destroy");
  gtk_widget_show_all(row);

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
    case State::Starting:
    case State::Running:
      gtk_label_set_text(item->title, item->name.empty() ? "Starting download…" : item->name.c_str());
      if (item->state == State::Starting) gtk_label_set_text(item->status, "Starting…");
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
}

}  // namespace ordavin::gtk
