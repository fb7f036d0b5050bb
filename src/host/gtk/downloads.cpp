/*
 * Saves the downloads of a WebKit context to disk and shows them as rows in a bar at the foot of
 * the web view that started them. The download-started signal makes one shared Item, held both by
 * its row and by the download's signal closures, so either may go first. The state moves from
 * Starting to Running once a destination is chosen, then to Saved, Failed or Cancelled, and
 * show_state redraws the row from it. Data arrives in a partial file that takes its final name
 * after a complete finish. An address that the local answer function covers skips WebKit's
 * transfer and is written in one go. Nothing here locks, so it all has to run on the UI thread.
 */
#include "host/gtk/downloads.hpp"

#include <libsoup/soup.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include <glib/gstdio.h>

#include "host/download_names.hpp"
#include "host/gtk/download_files.hpp"
#include "host/gtk/download_open.hpp"
#include "host/gtk/glib_handles.hpp"
#include "host/gtk/view_frame.hpp"
#include "support/log.hpp"

namespace ordavin::gtk {
namespace {

constexpr std::string_view kLogTarget = "ordavin::host::downloads";
// A target rather than a hard limit: trim_bar drops finished rows only, so more than five running
// downloads all keep theirs.
constexpr unsigned kMaxRows = 5;
// In microseconds: 1,000,000 / 10 = 100,000, so a row's progress is redrawn at most ten times a
// second.
constexpr gint64 kProgressInterval = G_USEC_PER_SEC / 10;
constexpr const char* kBarKey = "ordavin-download-bar";
constexpr const char* kItemKey = "ordavin-download";

std::string system_error(int code) { return g_strerror(code); }

// g_format_size returns newly allocated text; the handle owns it while the std::string is copied
// from it.
std::string size_text(guint64 bytes) { return GCharHandle(g_format_size(bytes)).get(); }

std::string base_name(const std::string& path) { return GCharHandle(g_path_get_basename(path.c_str())).get(); }

// ---- one download ---------------------------------------------------------------------------

enum class State { Starting, Running, Saved, Failed, Cancelled };

// The shared record of one download. It cannot be copied, because the row and the signal closures
// must all see the same state; they share it through ItemPtr.
struct Item {
  // While set, this forms a cycle: the download's closures hold the item and the item holds the
  // download. on_finished breaks it by resetting this handle. It stays null for a local answer,
  // which has no transfer to cancel.
  GObjectHandle<WebKitDownload> download;  // held until the download has finished
  State state = State::Starting;
  std::string folder;
  std::string name;     // the name the file is meant to have
  std::string partial;  // where the data goes while it arrives
  std::string saved;    // the final path
  std::string failure;  // what went wrong, in words
  bool failing = false;  // cancelled by us because of `failure`
  gint64 last_progress = 0;

  // The row in the bar; null when there is none.
  GtkWidget* row = nullptr;
  // These widgets belong to the GTK tree, not to the item. on_row_destroyed nulls them along with
  // `row`, so code that outlives the row must test for null first.
  GtkLabel* title = nullptr;
  GtkLabel* status = nullptr;
  GtkWidget* progress = nullptr;
  GtkWidget* actions = nullptr;

  Item() = default;
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;
};
using ItemPtr = std::shared_ptr<Item>;

void show_state(const ItemPtr& item);

// Safe to repeat: the path is cleared after one attempt, even a failed one, so a second call does
// nothing. A file that is already gone is not worth a warning. errno is copied first because
// building the message could change it.
void remove_partial(Item& item) {
  if (!item.partial.empty() && unlink(item.partial.c_str()) != 0) {
    const int code = errno;
    if (code != ENOENT) {
      log::warn(kLogTarget, "cannot remove the partial download " + item.partial + ": " + system_error(code));
    }
  }
  item.partial.clear();
}


// What the row says when the desktop cannot open what was saved.
OpenFailed tell_row(const ItemPtr& item) {
  // The callback holds the item by value, so it may run after the row has gone; status is null by
  // then and the message is dropped.
  return [item](const std::string& why) {
    if (item->status != nullptr) gtk_label_set_text(item->status, ("Cannot open it: " + why).c_str());
  };
}

// ---- the bar ------------------------------------------------------------------------------------

// The item a row shows; the row holds it.
ItemPtr item_of(GtkWidget* row) {
  // Returns a copy of the shared pointer, so the item stays alive for the caller even if the row
  // is destroyed meanwhile.
  auto* held = static_cast<ItemPtr*>(g_object_get_data(G_OBJECT(row), kItemKey));
  return held != nullptr ? *held : nullptr;
}

void remove_row(GtkWidget* row) {
  // The parent must be read before the destroy call, which takes the row out of the bar.
  GtkWidget* bar = gtk_widget_get_parent(row);
  gtk_widget_destroy(row);
  if (bar != nullptr) {
    GList* rest = gtk_container_get_children(GTK_CONTAINER(bar));
    // The separator above the rows is all that is left: the bar goes.
    if (rest != nullptr && rest->next == nullptr) gtk_widget_destroy(bar);
    g_list_free(rest);
  }
}

GtkWidget* add_button(GtkWidget* box, const char* label, GCallback clicked, GtkWidget* row) {
  GtkWidget* button = gtk_button_new_with_mnemonic(label);
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  // Swapped, so the handler receives the row as its first argument instead of the button. Tying
  // the connection to the row also drops it when the row goes.
  g_signal_connect_object(button, "clicked", clicked, row, G_CONNECT_SWAPPED);
  gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  gtk_widget_show(button);
  return button;
}

void on_cancel_clicked(GtkWidget* row) {
  // The state is left alone here. WebKit reports the cancellation through "failed", and on_failed
  // then removes the partial file and redraws the row.
  if (auto item = item_of(row); item && item->download) webkit_download_cancel(item->download.get());
}

void on_open_clicked(GtkWidget* row) {
  if (auto item = item_of(row); item && !item->saved.empty()) open_saved_file(item->saved, tell_row(item));
}

void on_show_clicked(GtkWidget* row) {
  if (auto item = item_of(row); item && !item->saved.empty()) show_saved_file(item->saved, tell_row(item));
}

void on_remove_clicked(GtkWidget* row) { remove_row(row); }

// A row that goes while its download runs (its page or window closed) ends the download.
void on_row_destroyed(GtkWidget* row, gpointer) {
  // The row's data is released only when the row is finalised, which comes after "destroy", so the
  // item can still be found here.
  ItemPtr item = item_of(row);
  if (!item) return;
  item->row = nullptr;
  item->title = item->status = nullptr;
  item->progress = item->actions = nullptr;
  if ((item->state == State::Starting || item->state == State::Running) && item->download != nullptr) {
    // Set before the cancel call, so that on_failed sees Cancelled and returns early however soon
    // the signal arrives. The partial file is therefore removed here and not there.
    item->state = State::Cancelled;
    webkit_download_cancel(item->download.get());
    remove_partial(*item);
  }
}

// Returns the view's bar, making it on first use. The pointer is kept as data on the frame's
// bottom box, so later downloads of the same view share one bar.
GtkWidget* bar_of(WebKitWebView* view) {
  GtkBox* bottom = view_frame_bottom(view);
  if (bottom == nullptr) return nullptr;
  if (auto* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(bottom), kBarKey))) return bar;
  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(bar), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);
  gtk_box_pack_end(bottom, bar, FALSE, FALSE, 0);
  g_object_set_data(G_OBJECT(bottom), kBarKey, bar);
  // remove_row destroys an empty bar; without this reset the box would keep a dangling pointer and
  // the next download would add its row to a dead widget.
  g_signal_connect_object(bar, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer box) {
                            g_object_set_data(G_OBJECT(box), kBarKey, nullptr);
                          }),
                          bottom, G_CONNECT_DEFAULT);
  gtk_widget_show_all(bar);
  return bar;
}

// Keeps the bar short: the oldest finished rows go first.
void trim_bar(GtkWidget* bar) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(bar));
  unsigned rows = g_list_length(children) - 1;  // less the separator
  // Starts after the separator and walks from the oldest row. It makes room for the row about to
  // be added: with five rows of which the second is finished, that one goes, four remain, and the
  // new one makes five again.
  for (GList* child = children->next; child != nullptr && rows >= kMaxRows; child = child->next) {
    ItemPtr item = item_of(GTK_WIDGET(child->data));
    if (item && item->state != State::Starting && item->state != State::Running) {
      gtk_widget_destroy(GTK_WIDGET(child->data));
      --rows;
    }
  }
  g_list_free(children);
}

void add_row(const ItemPtr& item, WebKitWebView* view) {
  GtkWidget* bar = bar_of(view);
  // Without a bar the download still runs and is saved; `row` stays null and the display functions
  // return at once.
  if (bar == nullptr) return;
  trim_bar(bar);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  g_object_set(row, "margin-start", 12, "margin-end", 6, "margin-top", 6, "margin-bottom", 6, nullptr);
  // The row owns this heap-allocated ItemPtr, and the destroy function deletes it along with the
  // row's data. It is attached before "destroy" is connected, so on_row_destroyed can find the
  // item.
  g_object_set_data_full(G_OBJECT(row), kItemKey, new ItemPtr(item),
                         [](gpointer held) { delete static_cast<ItemPtr*>(held); });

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
  g_signal_connect(row, "destroy", G_CALLBACK(on_row_destroyed), nullptr);
  gtk_widget_show_all(row);

  item->row = row;
  item->title = GTK_LABEL(title);
  item->status = GTK_LABEL(status);
  item->progress = progress;
  item->actions = actions;
}

// Draws the amount received. With a known length, 250 of 1000 bytes gives a fraction of 0.25; a
// length of 0 means unknown, so the bar only pulses. The fraction is capped at 1 because decoded
// data can exceed the length the server gave.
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

// Rebuilds the row from the item's state. The old buttons are destroyed first, so repeated calls
// do not pile them up. Starting and Running return early with just a Cancel button; the finished
// states go on to get the button that removes the row.
void show_state(const ItemPtr& item) {
  if (item->row == nullptr) return;
  GtkWidget* row = item->row;
  gtk_container_foreach(
      GTK_CONTAINER(item->actions), [](GtkWidget* button, gpointer) { gtk_widget_destroy(button); }, nullptr);
  switch (item->state) {
    case State::Starting:
    case State::Running:
      gtk_label_set_text(item->title, item->name.empty() ? "Starting download…" : item->name.c_str());
      // A Running row keeps this text until show_progress replaces it with the first amounts.
      if (item->state == State::Starting) gtk_label_set_text(item->status, "Starting…");
      add_button(item->actions, "_Cancel", G_CALLBACK(on_cancel_clicked), row);
      return;
    case State::Saved: {
      gtk_widget_hide(item->progress);
      gtk_label_set_text(item->title, base_name(item->saved).c_str());
      GStatBuf info;
      // If the file can no longer be examined, for instance because it was moved already, the size
      // is left out and the row just says "Saved".
      const std::string size =
          g_stat(item->saved.c_str(), &info) == 0 ? " · " + size_text(static_cast<guint64>(info.st_size)) : "";
      gtk_label_set_text(item->status, ("Saved" + size).c_str());
      add_button(item->actions, "_Open", G_CALLBACK(on_open_clicked), row);
      add_button(item->actions, "_Show in Folder", G_CALLBACK(on_show_clicked), row);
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
  GtkWidget* remove = add_button(item->actions, nullptr, G_CALLBACK(on_remove_clicked), row);
  gtk_button_set_image(GTK_BUTTON(remove), gtk_image_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON));
  gtk_button_set_relief(GTK_BUTTON(remove), GTK_RELIEF_NONE);
  gtk_widget_set_tooltip_text(remove, "Remove from list");
}

// ---- the download's signals -------------------------------------------------------------------

void fail(const ItemPtr& item, std::string failure) {
  // Reason and flag are stored before the cancel call, because on_failed reads them to tell this
  // cancellation from the user's. It also sets the Failed state and redraws the row, so callers
  // need only return.
  item->failure = std::move(failure);
  item->failing = true;
  log::warn(kLogTarget, "download failed: " + item->failure);
  webkit_download_cancel(item->download.get());
}

// Picks the name and creates the partial file, then hands WebKit that file's address. Every path
// returns TRUE, which tells WebKit the signal was handled, including those where the download is
// being cancelled.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  const ItemPtr& item = *static_cast<ItemPtr*>(data);
  if (item->state != State::Starting) return TRUE;  // cancelled with its row already
  // The suggested name may be null; an empty string is passed on then, and download_file_name
  // settles the result.
  item->name = host::download_file_name(suggested != nullptr ? suggested : "");
  item->folder = download_folder();
  auto partial = create_partial(item->folder, item->name);
  if (!partial) {
    fail(item, partial.message());
    return TRUE;
  }
  item->partial = *partial;
  item->state = State::Running;
  // The partial file is ours (just created), so WebKit may write over it; nothing else.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, file_uri(item->partial).c_str());
  show_state(item);
  return TRUE;
}

void on_received_data(WebKitDownload*, guint64, gpointer data) {
  const ItemPtr& item = *static_cast<ItemPtr*>(data);
  const gint64 now = g_get_monotonic_time();
  // last_progress starts at 0, so the first data is drawn straight away; signals that come within
  // 0.1 s of a redraw are skipped. The skipped ones lose nothing, since show_progress reads the
  // running total.
  if (now - item->last_progress < kProgressInterval) return;
  item->last_progress = now;
  show_progress(*item);
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  const ItemPtr& item = *static_cast<ItemPtr*>(data);
  if (item->state == State::Cancelled) return;  // its row went; already cleaned up
  remove_partial(*item);
  // Tested before the error code, because a cancellation made by fail() also comes back as
  // cancelled by the user and would otherwise hide the stored reason.
  if (item->failing) {
    item->state = State::Failed;
  } else if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    item->state = State::Cancelled;
  } else {
    item->state = State::Failed;
    item->failure = error != nullptr && error->message != nullptr && *error->message != '\0' ? error->message
                                                                                            : "the download stopped";
    log::warn(kLogTarget, "download of " + item->name + " failed: " + item->failure);
  }
  show_state(item);
}

// A body that ended before the length the server gave, without an error from the network (a
// connection closed early), is no complete file. A coded body's length says nothing of the
// decoded data, so only plain bodies are measured.
std::optional<std::string> cut_short(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  if (response == nullptr) return std::nullopt;
  const guint64 expected = webkit_uri_response_get_content_length(response);
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* coding = headers != nullptr ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
  // Nothing can be judged when no length was given or the body was coded, as with gzip. "identity"
  // means no coding, so such a body is still measured.
  if (expected == 0 || (coding != nullptr && g_ascii_strcasecmp(coding, "identity") != 0)) return std::nullopt;
  const guint64 received = webkit_download_get_received_data_length(download);
  // With 1000 bytes expected, 400 received yields a message, while 1000 or more counts as
  // complete.
  if (received >= expected) return std::nullopt;
  return "the connection ended after " + size_text(received) + " of " + size_text(expected);
}

void on_finished(WebKitDownload* download, gpointer data) {
  const ItemPtr& item = *static_cast<ItemPtr*>(data);
  // WebKit emits "finished" after "failed" too. By then the state is no longer Running, so the
  // outcome already shown stands and only the handle is released.
  if (item->state == State::Running) {
    if (auto cut = cut_short(download)) {
      remove_partial(*item);
      item->state = State::Failed;
      item->failure = *cut;
      log::warn(kLogTarget, "download of " + item->name + " failed: " + item->failure);
    } else if (auto saved = move_into_place(item->partial, item->folder, item->name)) {
      item->saved = *saved;
      item->partial.clear();
      item->state = State::Saved;
    } else {
      // The data stays in the partial file, which the message names.
      item->state = State::Failed;
      item->failure = saved.message() + "; the downloaded data is in " + item->partial;
      log::warn(kLogTarget, "download of " + item->name + " failed: " + item->failure);
    }
    show_state(item);
  }
  // Done with it: the download no longer holds the item through us.
  if (item->download.get() == download) item->download.reset();
}

// Gives each connection its own heap-allocated ItemPtr, deleted when the closure is. The item thus
// lives as long as a handler may still run, even after its row has gone.
void connect_item(WebKitDownload* download, const char* signal, GCallback callback, const ItemPtr& item) {
  g_signal_connect_data(download, signal, callback, new ItemPtr(item),
                        [](gpointer held, GClosure*) { delete static_cast<ItemPtr*>(held); }, G_CONNECT_DEFAULT);
}

// ---- what WebKit cannot download -----------------------------------------------------------

LocalAnswer g_local_answer;  // UI thread

// The file name an address gives: its last path segment, decoded.
std::string name_from_uri(const std::string& uri) {
  // For a path ending in "/files/a%20b.txt?v=2" this cuts "?v=2", takes "a%20b.txt" and decodes it
  // to "a b.txt". Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, which keeps
  // the whole text. If the escapes are malformed the segment is used undecoded.
  std::string path = uri.substr(0, uri.find_first_of("?#"));
  path = path.substr(path.find_last_of('/') + 1);
  GCharHandle decoded(g_uri_unescape_string(path.c_str(), nullptr));
  return decoded ? std::string(decoded.get()) : path;
}

// Saves an answer of the host's own, as a download that completed at once.
void save_answer(Item& item, const std::string& uri, const host::HttpResponse& answer) {
  item.name = host::download_file_name(name_from_uri(uri));
  // Failed is assumed from the start, so each early return below need only give the reason; the
  // last line alone turns it into Saved.
  item.state = State::Failed;
  if (answer.status < 200 || answer.status >= 300) {
    item.failure = "the address answered with status " + std::to_string(answer.status);
    return;
  }
  item.folder = download_folder();
  auto partial = create_partial(item.folder, item.name);
  if (!partial) {
    item.failure = partial.message();
    return;
  }
  item.partial = *partial;
  GErrorHandle error;
  if (!g_file_set_contents_full(item.partial.c_str(), reinterpret_cast<const gchar*>(answer.body.data()),
                                static_cast<gssize>(answer.body.size()), G_FILE_SET_CONTENTS_NONE, 0666, out(error))) {
    item.failure = std::string("cannot write it: ") + error->message;
    remove_partial(item);
    return;
  }
  auto saved = move_into_place(item.partial, item.folder, item.name);
  if (!saved) {
    // As in on_finished, the partial file is kept when the move fails, since it holds the only
    // copy of the data, and the message says where it is.
    item.failure = saved.message() + "; the downloaded data is in " + item.partial;
    return;
  }
  item.saved = *saved;
  item.partial.clear();
  item.state = State::Saved;
}

// Turns a response that WebKit cannot display into a download. Returning FALSE leaves the decision
// to other handlers or to WebKit's default.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (webkit_response_policy_decision_is_mime_type_supported(response_decision)) return FALSE;
  // A file, not an error page (0: not HTTP, as with blobs and the local origin).
  const guint status =
      webkit_uri_response_get_status_code(webkit_response_policy_decision_get_response(response_decision));
  // 204 and 205 carry no body, so there would be nothing to save. A 404 of an unsupported type is
  // likewise left to the default.
  if (status != 0 && (status < 200 || status >= 300 || status == 204 || status == 205)) return FALSE;
  webkit_policy_decision_download(decision);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  auto item = std::make_shared<Item>();
  WebKitWebView* view = webkit_download_get_web_view(download);
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  // The local answer is asked first. A null address or an unset function gives no answer, and the
  // normal path follows.
  if (auto answer = g_local_answer && uri != nullptr ? g_local_answer(uri, view) : std::nullopt) {
    // No handlers are connected yet, so this cancellation does not reach on_failed and the item's
    // state comes from save_answer alone.
    webkit_download_cancel(download);
    save_answer(*item, uri, *answer);
    if (item->state == State::Failed) log::warn(kLogTarget, "download of " + item->name + " failed: " + item->failure);
    add_row(item, view);
    show_state(item);
    return;
  }
  // The reference and the handlers are in place before the row appears, so its Cancel button and
  // its destroy handler have a download to act on.
  item->download = retain(download);
  connect_item(download, "decide-destination", G_CALLBACK(on_decide_destination), item);
  connect_item(download, "received-data", G_CALLBACK(on_received_data), item);
  connect_item(download, "failed", G_CALLBACK(on_failed), item);
  connect_item(download, "finished", G_CALLBACK(on_finished), item);
  add_row(item, view);
  show_state(item);
}

}  // namespace

// Keeps the answer function in one variable for the whole process, so a second call replaces it
// for contexts connected earlier as well. Call it before the context starts any download, or that
// one goes unhandled here.
void handle_downloads(WebKitWebContext* context, LocalAnswer local_answer) {
  g_local_answer = std::move(local_answer);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

// Needed for each view apart from handle_downloads: this decides which responses become downloads,
// while the context's signal then carries them out.
void attach_downloads(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace ordavin::gtk
