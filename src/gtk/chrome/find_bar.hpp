#pragma once
// The find bar of a web view: a search field above the page (which moves down to make room, so
// that the bar covers nothing of it) that highlights every match in the page, sets the current
// one apart and tells its place ("2 of 7"), and moves to the next (Enter) or previous
// (Shift+Enter) one; Escape or its close button closes it and leaves the current match selected.
// The search runs in the page's main frame, in a script world of the host's own
// (js/find_in_page.js); its highlights are painted by a user style sheet of the host's, in
// colours that show on light and dark pages alike.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>

#include "gtk/protocol/callbacks.hpp"
#include "gtk/protocol/glib_handles.hpp"

namespace ordavin::gtk {

class FindBar {
 public:
  explicit FindBar(WebKitWebView* view);
  ~FindBar();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  // The bar's place, to be put above the web view (owned by its container once added); the bar
  // is made in it when it first opens.
  [[nodiscard]] GtkWidget* widget() const { return slot_.get(); }
  [[nodiscard]] bool is_open() const;

  // Opens the bar with its text selected and the focus in it; an earlier text is searched again.
  void open();
  // Closes the bar, takes the highlights away and gives the focus back to the page.
  void close();
  // The next or previous match (opens the bar when it is closed).
  void next();
  void previous();

 private:
  // One operation sent to the page, for its answer.
  struct Pending {
    FindBar* bar;
    std::uint64_t serial;
  };

  static void on_search_changed(GtkSearchEntry*, FindBar* self);
  static gboolean on_entry_key(GtkWidget*, GdkEventKey*, FindBar* self);
  static void on_mode_changed(GObject*, GParamSpec*, FindBar* self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, FindBar* self);
  static void on_view_destroyed(GtkWidget*, FindBar* self);
  static void on_next(GtkWidget*, FindBar* self);
  static void on_previous(GtkWidget*, FindBar* self);
  static void on_stop(GtkWidget*, FindBar* self);
  static void on_answer(GObject* view, GAsyncResult* result, Pending* pending);

  // Makes the bar in its place, once; false when its place is gone with the page's container.
  bool build();
  // Starts a search from the top of the page for the entry's text (an empty text ends it).
  void search();
  // Moves by one match: +1 next, -1 previous.
  void step(int direction);
  // Runs one operation of the page's side; its answer updates the count.
  void run(const char* operation, const std::string& text);
  void show_answer(guint count, bool more, guint index);

  WebKitWebView* view_;
  GObjectHandle<GtkWidget> slot_;
  GObjectHandle<GtkWidget> bar_;  // none until the bar first opens
  GtkWidget* entry_ = nullptr;
  GtkWidget* count_ = nullptr;
  GObjectHandle<GCancellable> cancellable_;
  std::string searched_;  // the text of the search in progress, empty when there is none
  std::uint64_t asked_ = 0;  // the latest operation sent; only its answer is shown
  Connections connections_;  // last: undone before anything else of the bar goes
};

}  // namespace ordavin::gtk
