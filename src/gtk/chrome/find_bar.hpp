#pragma once
// The find bar of a web view: a search field at the top of the page that highlights every match
// through WebKit's find controller, tells how many there are, and moves to the next (Enter) or
// previous (Shift+Enter) one; Escape or its close button closes it.
#include <webkit2/webkit2.h>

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

  // The bar's widget, to be laid over the top of the web view (owned by its container once added).
  [[nodiscard]] GtkWidget* widget() const { return bar_.get(); }
  [[nodiscard]] bool is_open() const;

  // Opens the bar with its text selected and the focus in it; an earlier text is searched again.
  void open();
  // Closes the bar, takes the highlights away and gives the focus back to the page.
  void close();
  // The next or previous match (opens the bar when it is closed).
  void next();
  void previous();

 private:
  static void on_search_changed(GtkSearchEntry*, FindBar* self);
  static gboolean on_entry_key(GtkWidget*, GdkEventKey*, FindBar* self);
  static void on_mode_changed(GObject*, GParamSpec*, FindBar* self);
  static void on_counted(WebKitFindController*, guint count, FindBar* self);
  static void on_not_found(WebKitFindController*, FindBar* self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, FindBar* self);
  static void on_view_destroyed(GtkWidget*, FindBar* self);
  static void on_next(GtkWidget*, FindBar* self);
  static void on_previous(GtkWidget*, FindBar* self);
  static void on_stop(GtkWidget*, FindBar* self);

  // Starts a search from the top of the page for the entry's text (an empty text ends it).
  void search();
  // Moves by one match: +1 next, -1 previous.
  void step(int direction);

  WebKitWebView* view_;
  GObjectHandle<WebKitFindController> finder_;
  GObjectHandle<GtkWidget> bar_;
  GtkWidget* entry_;
  GtkWidget* count_;
  std::string searched_;  // the text of the search in progress, empty when there is none
  Connections connections_;  // last: undone before anything else of the bar goes
};

}  // namespace ordavin::gtk
