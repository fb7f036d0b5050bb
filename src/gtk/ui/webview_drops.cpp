// A web view's side of file drags from outside it: the host's drag events, never the page's.
#include <string>
#include <vector>

#include "gtk/ui/gtk_host.hpp"
#include "gtk/protocol/glib_handles.hpp"
#include "gtk/ui/ui_thread.hpp"
#include "gtk/ui/webview.hpp"
#include "gtk/ui/window.hpp"

namespace ordavin::gtk {
namespace {

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_uri_list(GdkDragContext* context) {
  for (GList* target = gdk_drag_context_list_targets(context); target != nullptr; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list_atom()) return true;
  }
  return false;
}

std::vector<std::string> paths_of(GtkSelectionData* data) {
  std::vector<std::string> paths;
  GStrvHandle uris(gtk_selection_data_get_uris(data));
  if (!uris) return paths;
  for (gchar** uri = uris.get(); *uri != nullptr; ++uri) {
    // Only files have paths; other URIs in the list are not files on this machine.
    if (GCharHandle path{g_filename_from_uri(*uri, nullptr, nullptr)}) paths.emplace_back(path.get());
  }
  return paths;
}

}  // namespace

// ---- file drops ----------------------------------------------------------------------------------
//
// The web view is a drag destination of its own; these handlers run first and keep every drag
// from outside this web view away from it: the page sees no HTML drag events and the web view
// never navigates to a dropped file. Drags that start inside the page stay the page's.

bool GtkHostWebview::takes_drag(GdkDragContext* context) const {
  GtkWidget* source = gtk_drag_get_source_widget(context);
  return view_ != nullptr && source != GTK_WIDGET(view_);
}

host::PhysicalPoint GtkHostWebview::drag_point(gint x, gint y) const {
  const int scale = view_ != nullptr ? gtk_widget_get_scale_factor(GTK_WIDGET(view_)) : 1;
  return {static_cast<double>(x) * scale, static_cast<double>(y) * scale};
}

void GtkHostWebview::raise_drag(host::DragEvent event) {
  const auto& hook = app_.host().hooks().drag;
  if (!hook) return;
  auto keep = shared_from_this();
  guarded("drag", [&] { hook(keep, std::move(event)); });
}

gboolean GtkHostWebview::on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                                        GtkHostWebview* self) {
  if (!self->takes_drag(context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  if (self->leave_source_ != 0) {  // GTK left and came back within one turn: still the same drag
    g_source_remove(self->leave_source_);
    self->leave_source_ = 0;
  }
  host::PhysicalPoint point = self->drag_point(x, y);
  if (!self->drag_ || self->drag_->context != context) {
    self->drag_ = Drag{context, false, false, point};
    if (offers_uri_list(context)) {
      // Enter carries the paths, which arrive with the data.
      gtk_drag_get_data(GTK_WIDGET(self->view_), context, uri_list_atom(), time);
    } else {
      self->drag_->entered = true;
      self->raise_drag({host::DragEvent::Kind::Enter, {}, point});
    }
    return TRUE;
  }
  self->drag_->position = point;
  if (self->drag_->entered) self->raise_drag({host::DragEvent::Kind::Over, {}, point});
  return TRUE;
}

gboolean GtkHostWebview::on_drag_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                                      GtkHostWebview* self) {
  if (!self->takes_drag(context)) return FALSE;
  if (self->leave_source_ != 0) {  // GTK sends drag-leave just before drag-drop
    g_source_remove(self->leave_source_);
    self->leave_source_ = 0;
  }
  host::PhysicalPoint point = self->drag_point(x, y);
  if (!self->drag_ || self->drag_->context != context) self->drag_ = Drag{context, true, false, point};
  self->drag_->dropping = true;
  self->drag_->position = point;
  if (offers_uri_list(context)) {
    gtk_drag_get_data(GTK_WIDGET(self->view_), context, uri_list_atom(), time);
  } else {
    self->drag_.reset();
    self->raise_drag({host::DragEvent::Kind::Drop, {}, point});
    gtk_drag_finish(context, TRUE, FALSE, time);
  }
  return TRUE;
}

void GtkHostWebview::on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, GtkHostWebview* self) {
  if (!self->takes_drag(context)) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // A drop follows its drag-leave at once; only a leave that no drop follows is a real one.
  if (self->leave_source_ != 0) g_source_remove(self->leave_source_);
  self->leave_source_ = g_idle_add(callback<on_drag_left>(), self);
}

gboolean GtkHostWebview::on_drag_left(GtkHostWebview* self) {
  self->leave_source_ = 0;
  if (self->drag_ && !self->drag_->dropping) {
    bool entered = self->drag_->entered;
    self->drag_.reset();
    if (entered) self->raise_drag({host::DragEvent::Kind::Leave, {}, {}});
  }
  return G_SOURCE_REMOVE;
}

void GtkHostWebview::on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                           GtkSelectionData* selection, guint, guint time, GtkHostWebview* self) {
  if (!self->takes_drag(context)) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  if (!self->drag_ || self->drag_->context != context) return;
  std::vector<std::string> paths = paths_of(selection);
  if (self->drag_->dropping) {
    host::PhysicalPoint point = self->drag_->position;
    bool entered = self->drag_->entered;
    self->drag_.reset();
    // A drop so quick that the paths of the enter had not arrived yet still enters first.
    if (!entered) self->raise_drag({host::DragEvent::Kind::Enter, paths, point});
    self->raise_drag({host::DragEvent::Kind::Drop, std::move(paths), point});
    gtk_drag_finish(context, TRUE, FALSE, time);
    return;
  }
  if (!self->drag_->entered) {
    self->drag_->entered = true;
    self->raise_drag({host::DragEvent::Kind::Enter, std::move(paths), self->drag_->position});
  }
}

}  // namespace ordavin::gtk
