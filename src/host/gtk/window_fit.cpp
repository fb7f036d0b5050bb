/*
 * Shrinks a new window whose frame makes it too large, once its first map lets the frame be
 * measured. refit_when_framed keeps a copy of the record on the heap, tied to a "map-event"
 * connection. on_first_map disconnects itself, measures the frame and runs the initial geometry
 * rules again with the decorations counted in.
 */
#include "host/gtk/window_fit.hpp"

#include <algorithm>
#include <cmath>

#include "host/gtk/window.hpp"
#include "host/window_geometry.hpp"

namespace ordavin::gtk {
namespace {

struct Refit {
  manifest::WindowRecord record;
  gulong handler = 0;
};

int application_pixels(double physical, double scale) { return static_cast<int>(std::lround(physical / scale)); }

gboolean on_first_map(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* refit = static_cast<Refit*>(data);
  // Copied first, because `refit` must not be used after the disconnect.
  const manifest::WindowRecord record = refit->record;
  g_signal_handler_disconnect(widget, refit->handler);  // once only; this frees `refit`
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  GdkDisplay* display = gtk_widget_get_display(widget);
  if (gdk_window == nullptr || display == nullptr) return FALSE;
  if ((gdk_window_get_state(gdk_window) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) != 0) {
    return FALSE;
  }
  GtkWindow* window = GTK_WINDOW(widget);
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk_window, &frame);
  gint width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  if (frame.width <= width && frame.height <= height) return FALSE;  // no frame around it
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk_window);
  if (monitor == nullptr) return FALSE;

  // GTK counts in application pixels, the rules in physical ones.
  const host::Monitor described = describe_monitor(monitor);
  const double scale = described.scale_factor;
  // A frame of 820 x 640 around 800 x 600 at scale 2 gives decorations of 40 x 80. Clamping at
  // zero keeps a negative difference out of the unsigned conversion.
  const host::PhysicalSize decorations{static_cast<std::uint32_t>(std::max(0, frame.width - width) * scale),
                                       static_cast<std::uint32_t>(std::max(0, frame.height - height) * scale)};
  const host::InitialGeometry fitted = host::initial_geometry(record, described, decorations);
  const int fitted_width = application_pixels(fitted.inner.width, scale);
  const int fitted_height = application_pixels(fitted.inner.height, scale);
  if (fitted_width >= width && fitted_height >= height) return FALSE;  // it fits as it is
  // Each side takes the smaller value, so the window never grows: 1000 x 900 against a fitted 1200
  // x 850 becomes 1000 x 850.
  gtk_window_resize(window, std::min(width, fitted_width), std::min(height, fitted_height));
  if (fitted.position) {
    gtk_window_move(window, application_pixels(fitted.position->x, scale), application_pixels(fitted.position->y, scale));
  }
  return FALSE;
}

}  // namespace

void refit_when_framed(GtkWindow* window, const manifest::WindowRecord& record) {
  auto* refit = new Refit{record};
  // The connection owns `refit`: the lambda deletes it on disconnect, and also when the window is
  // destroyed without ever being mapped.
  refit->handler = g_signal_connect_data(window, "map-event", G_CALLBACK(on_first_map), refit,
                                         [](gpointer data, GClosure*) { delete static_cast<Refit*>(data); },
                                         static_cast<GConnectFlags>(0));
}

}  // namespace ordavin::gtk
