// What the portable side reads of a window, and the two window actions it asks for.
#include <cmath>

#include "gtk/ui/theme.hpp"
#include "gtk/ui/ui_thread.hpp"
#include "gtk/ui/webview.hpp"
#include "gtk/ui/window.hpp"

namespace ordavin::gtk {
namespace {

std::uint32_t to_u32(double v) { return v <= 0 ? 0u : static_cast<std::uint32_t>(std::lround(v)); }

}  // namespace

int GtkHostWindow::scale() const {
  return window_ != nullptr ? gtk_widget_get_scale_factor(GTK_WIDGET(window_)) : 1;
}

std::string GtkHostWindow::title() const {
  require_ui_thread();
  const char* text = window_ != nullptr ? gtk_window_get_title(window_) : nullptr;
  return text != nullptr ? text : "";
}

host::PhysicalSize GtkHostWindow::inner_size() const {
  require_ui_thread();
  if (window_ == nullptr) return {};
  gint w = 0, h = 0;
  gtk_window_get_size(window_, &w, &h);
  return {to_u32(w * scale()), to_u32(h * scale())};
}

host::PhysicalSize GtkHostWindow::outer_size() const {
  require_ui_thread();
  GdkWindow* gdk_window = window_ != nullptr ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  if (gdk_window == nullptr) return inner_size();
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk_window, &frame);
  return {to_u32(frame.width * scale()), to_u32(frame.height * scale())};
}

host::PhysicalPosition GtkHostWindow::inner_position() const {
  require_ui_thread();
  GdkWindow* gdk_window = window_ != nullptr ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  if (gdk_window == nullptr) return {};
  gint x = 0, y = 0;
  gdk_window_get_origin(gdk_window, &x, &y);
  return {x * scale(), y * scale()};
}

host::PhysicalPosition GtkHostWindow::outer_position() const {
  require_ui_thread();
  GdkWindow* gdk_window = window_ != nullptr ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  if (gdk_window == nullptr) return {};
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk_window, &frame);
  return {frame.x * scale(), frame.y * scale()};
}

double GtkHostWindow::scale_factor() const {
  require_ui_thread();
  return scale();
}

namespace {
bool has_state(GtkWindow* window, GdkWindowState flag) {
  GdkWindow* gdk_window = window != nullptr ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  return gdk_window != nullptr && (gdk_window_get_state(gdk_window) & flag) != 0;
}
}  // namespace

bool GtkHostWindow::is_fullscreen() const {
  require_ui_thread();
  return has_state(window_, GDK_WINDOW_STATE_FULLSCREEN);
}
bool GtkHostWindow::is_minimized() const {
  require_ui_thread();
  return has_state(window_, GDK_WINDOW_STATE_ICONIFIED);
}
bool GtkHostWindow::is_maximized() const {
  require_ui_thread();
  return has_state(window_, GDK_WINDOW_STATE_MAXIMIZED);
}
bool GtkHostWindow::is_focused() const {
  require_ui_thread();
  return window_ != nullptr && gtk_window_has_toplevel_focus(window_);
}
bool GtkHostWindow::is_decorated() const {
  require_ui_thread();
  return window_ != nullptr && gtk_window_get_decorated(window_);
}
bool GtkHostWindow::is_resizable() const {
  require_ui_thread();
  return window_ != nullptr && gtk_window_get_resizable(window_);
}
bool GtkHostWindow::is_closable() const {
  require_ui_thread();
  return window_ != nullptr && gtk_window_get_deletable(window_);
}
bool GtkHostWindow::is_visible() const {
  require_ui_thread();
  return window_ != nullptr && gtk_widget_get_visible(GTK_WIDGET(window_));
}
bool GtkHostWindow::is_enabled() const {
  require_ui_thread();
  return window_ != nullptr && gtk_widget_get_sensitive(GTK_WIDGET(window_));
}
bool GtkHostWindow::is_always_on_top() const {
  require_ui_thread();
  return has_state(window_, GDK_WINDOW_STATE_ABOVE) || (always_on_top_ && window_ != nullptr);
}

std::optional<host::Monitor> GtkHostWindow::current_monitor() const {
  require_ui_thread();
  GdkWindow* gdk_window = window_ != nullptr ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor =
      gdk_window != nullptr ? gdk_display_get_monitor_at_window(display, gdk_window) : monitor_under_pointer(display);
  if (monitor == nullptr) return std::nullopt;
  return describe_monitor(monitor);
}

std::optional<host::Monitor> GtkHostWindow::primary_monitor() const {
  require_ui_thread();
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
  if (monitor == nullptr) return std::nullopt;
  return describe_monitor(monitor);
}

std::optional<host::Monitor> GtkHostWindow::monitor_from_point(double x, double y) const {
  require_ui_thread();
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    host::Monitor monitor = describe_monitor(gdk_display_get_monitor(display, i));
    const double left = monitor.position.x, top = monitor.position.y;
    if (x >= left && y >= top && x < left + monitor.size.width && y < top + monitor.size.height)
      return monitor;
  }
  return std::nullopt;
}

std::vector<host::Monitor> GtkHostWindow::available_monitors() const {
  require_ui_thread();
  std::vector<host::Monitor> monitors;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return monitors;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    monitors.push_back(describe_monitor(gdk_display_get_monitor(display, i)));
  }
  return monitors;
}

Result<host::PhysicalPoint> GtkHostWindow::cursor_position() const {
  require_ui_thread();
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return Error{"no pointer device"};
  gdouble x = 0, y = 0;
  gdk_device_get_position_double(pointer, nullptr, &x, &y);
  return host::PhysicalPoint{x * scale(), y * scale()};
}

host::Theme GtkHostWindow::theme() const {
  require_ui_thread();
  return current_theme();
}

Status GtkHostWindow::toggle_maximize() {
  require_ui_thread();
  if (window_ == nullptr) return Error{"the window is gone"};
  if (!gtk_window_get_resizable(window_) || !maximizable_) return {};
  if (gtk_window_is_maximized(window_)) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
  return {};
}

Status GtkHostWindow::start_dragging() {
  require_ui_thread();
  if (window_ == nullptr) return Error{"the window is gone"};
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return Error{"no pointer device"};
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window_, 1, x, y, GDK_CURRENT_TIME);
  return {};
}

std::vector<std::shared_ptr<host::Webview>> GtkHostWindow::webviews() const {
  require_ui_thread();
  std::vector<std::shared_ptr<host::Webview>> live;
  for (const auto& weak : webviews_) {
    if (auto webview = weak.lock(); webview && webview->view() != nullptr) live.push_back(webview);
  }
  return live;
}

}  // namespace ordavin::gtk
