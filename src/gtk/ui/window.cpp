/*
 * Creates a top-level GTK window from a manifest record, keeps its geometry in step with the
 * monitor it is on, and turns GTK signals into host window events. Creation works out the physical
 * geometry, divides it by the monitor's scale for GTK, then connects the signal handlers. Those
 * handlers get a raw pointer to the window object, so the connections and the root window filter
 * are undone before that object goes. Events reach the program through one hook, whose answer
 * matters only for a close request. Once GTK destroys the widget, the stored window pointer is
 * null and the methods that use it check for that first.
 */
#include "gtk/ui/window.hpp"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

#include "gtk/ui/gtk_host.hpp"
#include "gtk/chrome/browser_keys.hpp"
#include "gtk/chrome/error_page.hpp"
#include "gtk/chrome/page_dialogs.hpp"
#include "gtk/protocol/glib_handles.hpp"
#include "gtk/ui/theme.hpp"
#include "gtk/ui/ui_thread.hpp"
#include "gtk/ui/view_frame.hpp"
#include "gtk/ui/webview.hpp"
#include "host/placement.hpp"
#include "host/window_geometry.hpp"
#include "support/log.hpp"

namespace ordavin::gtk {
namespace icons {
// Four bytes a pixel with no padding, as icon_pixbuf checks: the 24 px picture must have 24 * 24 *
// 4 = 2304 bytes or it is left out.
extern const std::span<const std::uint8_t> kWindowIcon24, kWindowIcon32, kWindowIcon48, kWindowIcon64,
    kWindowIcon128, kWindowIcon256;
}  // namespace icons

namespace {

constexpr std::string_view kLogTarget = "ordavin::host::window";

// Rounds to the nearest integer, halves away from zero, so dividing by the scale does not cut off:
// 1001 / 2 = 500.5 becomes 501.
std::int32_t to_i32(double v) { return static_cast<std::int32_t>(std::lround(v)); }

// Returns a new reference that the caller must adopt, or nullptr when the pixels do not match the
// stated size.
GdkPixbuf* icon_pixbuf(const manifest::Icon& icon) {
  // The cast comes first so that the product is computed in size_t. An empty icon of width 0 would
  // pass the size test, 0 == 0, hence the separate check.
  if (icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4 || icon.width == 0) return nullptr;
  // The pixels are compiled in and outlive every window: no copy.
  GBytesHandle bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
  // The pixbuf holds its own reference to the bytes, so the handle may let go on return. A row is
  // width * 4 bytes long.
  return gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                   static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
}

// The window's icon: the given one (the manifest's 16 px picture) and, beside it, the same
// picture at the larger sizes, so that task switchers and docks pick a size instead of scaling.
void set_window_icons(GtkWindow* window, const manifest::Icon& icon) {
  const manifest::Icon larger[] = {{icons::kWindowIcon24, 24, 24},   {icons::kWindowIcon32, 32, 32},
                                   {icons::kWindowIcon48, 48, 48},   {icons::kWindowIcon64, 64, 64},
                                   {icons::kWindowIcon128, 128, 128}, {icons::kWindowIcon256, 256, 256}};
  // These handles must outlive the call that sets the icon list, because the list only borrows
  // their pointers.
  std::vector<GObjectHandle<GdkPixbuf>> pixbufs;
  if (auto pixbuf = adopt(icon_pixbuf(icon))) pixbufs.push_back(std::move(pixbuf));
  for (const auto& each : larger) {
    if (auto pixbuf = adopt(icon_pixbuf(each))) pixbufs.push_back(std::move(pixbuf));
  }
  GList* list = nullptr;  // borrows the pictures; the window takes references of its own
  // Prepending in reverse gives the original order, the given icon first, without walking the list
  // for each append.
  for (auto it = pixbufs.rbegin(); it != pixbufs.rend(); ++it) list = g_list_prepend(list, it->get());
  gtk_window_set_icon_list(window, list);
  g_list_free(list);
}

}  // namespace

// Tries the monitor at the pointer, then the primary one, then the first. The result is nullptr
// only when the display has no monitor, and it belongs to the display, so callers do not release
// it.
GdkMonitor* monitor_under_pointer(GdkDisplay* display) {
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer != nullptr) {
    gint x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y)) return monitor;
  }
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

// GDK reports application pixels, so positions and sizes are multiplied by the scale to become
// physical: an area of 1920 x 1080 at scale 2 becomes 3840 x 2160.
host::Monitor describe_monitor(GdkMonitor* monitor) {
  host::Monitor out;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  out.position = {area.x * scale, area.y * scale};
  out.size = {static_cast<std::uint32_t>(area.width * scale), static_cast<std::uint32_t>(area.height * scale)};
  gdk_monitor_get_workarea(monitor, &area);
  out.work_position = {area.x * scale, area.y * scale};
  out.work_size = {static_cast<std::uint32_t>(area.width * scale), static_cast<std::uint32_t>(area.height * scale)};
  out.scale_factor = scale;
  // The model can be null, and then the name keeps its default.
  if (const char* model = gdk_monitor_get_model(monitor)) out.name = model;
  return out;
}

// Only copies settings; create() makes the GTK window. Focus on show needs both flags, since a
// window that cannot take focus must not ask for it.
GtkHostWindow::GtkHostWindow(GtkHost& app, const manifest::WindowRecord& record)
    : app_(app),
      label_(record.label),
      maximizable_(record.maximizable),
      minimizable_(record.minimizable),
      always_on_top_(record.alwaysOnTop),
      focus_on_show_(record.focus && record.focusable) {}

// The root window filter holds a raw pointer to this object, so it goes first. Were the destroy
// signal still connected, on_destroy would call shared_from_this() on an object that no longer has
// an owner.
GtkHostWindow::~GtkHostWindow() {
  unwatch_work_area();
  if (window_ != nullptr) {
    connections_.disconnect_all();  // its destroy is ours: nothing of it may reach us now
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

// Fails with an error when there is no display, monitor or widget. The returned window is set up
// but not shown; that takes show().
Result<std::shared_ptr<GtkHostWindow>> GtkHostWindow::create(GtkHost& app, const manifest::WindowRecord& record,
                                                             const manifest::Icon& icon) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return Error{"no display"};
  GdkMonitor* monitor = monitor_under_pointer(display);
  if (monitor == nullptr) return Error{"the display has no monitor"};

  std::shared_ptr<GtkHostWindow> self(new GtkHostWindow(app, record));
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (widget == nullptr) return Error{"cannot create a window"};
  self->window_ = GTK_WINDOW(widget);
  GtkWindow* window = self->window_;

  // The page's title never reaches the caption: the web view's title is not connected to it.
  gtk_window_set_title(window, record.title.c_str());
  set_window_icons(window, icon);

  // Sizes are logical in the record and physical on screen. GTK 3 counts in application pixels
  // (physical divided by its integer scale), so the physical geometry is divided back.
  const host::Monitor described = describe_monitor(monitor);
  // The result is in physical pixels, so each use below divides by the scale: an inner width of
  // 1600 at scale 2 becomes a default width of 800.
  const host::InitialGeometry geometry = host::initial_geometry(record, described);
  const double scale = described.scale_factor;
  gtk_window_set_default_size(window, to_i32(geometry.inner.width / scale), to_i32(geometry.inner.height / scale));
  // Kept in the object because fit_to_monitor() later changes the minimum and sends the whole
  // structure again, including the maximum set here.
  GdkGeometry& hints = self->hints_;
  int mask = 0;
  if (geometry.min_inner) {
    // The record's minimum, in GTK's pixels; the hint is that capped at the monitor's work area.
    self->minimum_ = host::PixelSize{to_i32(record.minWidth.value_or(0)), to_i32(record.minHeight.value_or(0))};
    hints.min_width = to_i32(geometry.min_inner->width / scale);
    hints.min_height = to_i32(geometry.min_inner->height / scale);
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (geometry.max_inner) {
    // The cap is applied after the division: 100000 at scale 2 is 50000, which becomes 32767.
    hints.max_width = to_i32(std::min(geometry.max_inner->width / scale, 32767.0));
    hints.max_height = to_i32(std::min(geometry.max_inner->height / scale, 32767.0));
    mask |= GDK_HINT_MAX_SIZE;
  }
  self->hint_mask_ = mask;
  if (mask != 0) gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  if (geometry.position) {
    gtk_window_move(window, to_i32(geometry.position->x / scale), to_i32(geometry.position->y / scale));
  }

  // All of this happens before the window is mapped. GTK remembers requests such as stick,
  // maximize and fullscreen and applies them once the window is shown.
  gtk_window_set_resizable(window, record.resizable);
  gtk_window_set_deletable(window, record.closable);
  gtk_window_set_decorated(window, record.decorations);
  gtk_window_set_keep_above(window, record.alwaysOnTop);
  gtk_window_set_keep_below(window, record.alwaysOnBottom);
  gtk_window_set_skip_taskbar_hint(window, record.skipTaskbar);
  gtk_window_set_skip_pager_hint(window, record.skipTaskbar);
  gtk_window_set_accept_focus(window, record.focusable);
  gtk_window_set_focus_on_map(window, record.focus && record.focusable);
  if (record.visibleOnAllWorkspaces) gtk_window_stick(window);
  if (record.maximized) gtk_window_maximize(window);
  if (record.fullscreen) gtk_window_fullscreen(window);

  close_through_dialogs(window);
  self->connections_.add<on_delete>(widget, "delete-event", self.get());
  self->connections_.add<on_destroy>(widget, "destroy", self.get());
  self->connections_.add<on_configure>(widget, "configure-event", self.get());
  self->connections_.add<on_focus_in>(widget, "focus-in-event", self.get());
  self->connections_.add<on_focus_out>(widget, "focus-out-event", self.get());
  self->connections_.add<on_scale_changed>(widget, "notify::scale-factor", self.get());
  self->connections_.add<on_realize>(widget, "realize", self.get());
  // The baseline for check_theme(), which raises an event only when the theme differs from it.
  self->last_theme_ = current_theme();
  return self;
}

void GtkHostWindow::show() {
  if (window_ == nullptr) return;
  gtk_widget_show_all(GTK_WIDGET(window_));
  if (focus_on_show_) gtk_window_present(window_);
}

void GtkHostWindow::bring_forward() {
  if (window_ == nullptr) return;
  guint32 time = GDK_CURRENT_TIME;
  // A window manager that prevents focus stealing judges the request by its time: the X
  // server's present time, which is later than any of the user's own actions.
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  // Needs a realized X11 window and asks the server, which costs a round trip. Otherwise
  // GDK_CURRENT_TIME stands.
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) time = gdk_x11_get_server_time(gdk_window);
  gtk_window_present_with_time(window_, time);
}

// The web view is recorded even when one of the two widgets is already gone. A GtkWindow takes a
// single child, so the layers around the view are built first and only the result of
// view_frame_new is added.
void GtkHostWindow::attach_webview(const std::shared_ptr<GtkHostWebview>& webview) {
  webviews_.push_back(webview);
  if (window_ != nullptr && webview->view() != nullptr) {
    gtk_container_add(GTK_CONTAINER(window_), view_frame_new(webview->view(),
                                                                 with_load_progress(webview->view(), with_browser_keys(webview->view()))));
    gtk_widget_grab_focus(GTK_WIDGET(webview->view()));
  }
}

// Closes without raising CloseRequested, so no listener can hold it. GTK runs on_destroy during
// this call, which clears window_ and makes a second call do nothing.
void GtkHostWindow::destroy() {
  if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
}

// Returns the hook's answer, or false when there is no hook or it gave none. The shared pointer
// passed along keeps the window alive while the hook runs.
bool GtkHostWindow::raise(const host::WindowEvent& event) {
  const auto& hook = app_.host().hooks().window_event;
  if (!hook) return false;
  bool cancel = false;
  guarded("window event handler", [&] { cancel = hook(shared_from_this(), event); });
  return cancel;
}

// On FALSE, GTK goes on to destroy the window, which leads to on_destroy.
gboolean GtkHostWindow::on_delete(GtkWidget*, GdkEvent*, GtkHostWindow* self) {
  host::WindowEvent event;
  event.kind = host::WindowEvent::Kind::CloseRequested;
  // TRUE keeps the window: a listener asked to hold the close.
  return self->raise(event) ? TRUE : FALSE;
}

void GtkHostWindow::on_destroy(GtkWidget*, GtkHostWindow* self) {
  self->unwatch_work_area();
  self->connections_.disconnect_all();
  // Cleared before the event is raised, so a listener that calls back into this window finds it
  // gone instead of using a dying widget.
  self->window_ = nullptr;
  host::WindowEvent event;
  event.kind = host::WindowEvent::Kind::Destroyed;
  // Keeps the object alive to the end of this handler, even if remove_window drops the last other
  // reference.
  auto keep = self->shared_from_this();
  self->raise(event);
  self->app_.remove_window(self);
}

// Runs on configure events and work area changes, and acts only on windows whose record led to a
// minimum size; others are never resized or moved here.
void GtkHostWindow::fit_to_monitor() {
  if (window_ == nullptr || (hint_mask_ & GDK_HINT_MIN_SIZE) == 0) return;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk_window == nullptr || !gdk_window_is_visible(gdk_window)) return;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk_window), gdk_window);
  if (monitor == nullptr) return;
  GdkRectangle work{};
  gdk_monitor_get_workarea(monitor, &work);
  // The window manager's frame, once it has put one around the window (none without one).
  GdkRectangle outer{};
  gdk_window_get_frame_extents(gdk_window, &outer);
  // An outer size of 810 x 640 around an inner 800 x 600 gives a frame of 10 x 40. The lower bound
  // of 0 guards against extents smaller than the window.
  const host::PixelSize frame{std::max(outer.width - gdk_window_get_width(gdk_window), 0),
                              std::max(outer.height - gdk_window_get_height(gdk_window), 0)};
  // Holds the monitor, work area and frame but not the window's size, so a resize by the user
  // leaves the key equal, while a new panel or a late frame triggers another fit.
  const FitKey key{monitor, work.x, work.y, work.width, work.height, frame.width, frame.height};
  if (key == fitted_for_) return;  // the same monitor as before: the user's sizes stand
  // Stored before the resize and move below, because their configure events come back here and
  // must find the key unchanged.
  fitted_for_ = key;

  const host::PixelSize room{work.width, work.height};
  // Computed from the record's own minimum rather than from the last hint, so a roomier monitor
  // can restore what a small one took away.
  const host::PixelSize least = host::reachable_minimum(minimum_, frame, room);
  if (least.width != hints_.min_width || least.height != hints_.min_height) {
    hints_.min_width = least.width;
    hints_.min_height = least.height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints_, static_cast<GdkWindowHints>(hint_mask_));
  }
  if (is_maximized() || is_fullscreen()) return;  // the window manager fits those itself
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  const host::PixelSize fitted = host::fitted_inner(host::PixelSize{width, height}, minimum_, frame, room);
  // Each axis can only shrink: a window of 800 x 900 with a fitted size of 800 x 700 becomes 800 x
  // 700, and a larger fitted size changes nothing.
  if (fitted.width < width || fitted.height < height) {
    gtk_window_resize(window_, std::min(fitted.width, width), std::min(fitted.height, height));
  }
  // Whatever hangs over the work area's right or bottom edge is brought back onto it.
  int x = outer.x, y = outer.y;
  // Uses the size just asked for, since the resize may not have taken effect yet.
  const int outer_width = std::min(fitted.width, width) + frame.width;
  const int outer_height = std::min(fitted.height, height) + frame.height;
  // With a work area from 0 to 1920 and an outer width of 1000, x = 1200 becomes 920. The outer
  // max wins when the window is wider than the area, so its left edge stays reachable; the next
  // line does the same for the top.
  x = std::max(std::min(x, work.x + work.width - outer_width), work.x);
  y = std::max(std::min(y, work.y + work.height - outer_height), work.y);
  if (x != outer.x || y != outer.y) gtk_window_move(window_, x, y);
}

// Fits first, then compares with the last values, since GTK also sends this event when only one of
// size and position changed. Each value is stored before its event is raised, so a nested
// configure does not report it twice. FALSE lets GTK do its own handling.
gboolean GtkHostWindow::on_configure(GtkWidget*, GdkEventConfigure*, GtkHostWindow* self) {
  self->fit_to_monitor();
  host::PhysicalSize size = self->inner_size();
  host::PhysicalPosition position = self->outer_position();
  if (size != self->last_size_) {
    self->last_size_ = size;
    host::WindowEvent event;
    event.kind = host::WindowEvent::Kind::Resized;
    event.size = size;
    self->raise(event);
  }
  if (position != self->last_position_) {
    self->last_position_ = position;
    host::WindowEvent event;
    event.kind = host::WindowEvent::Kind::Moved;
    event.position = position;
    self->raise(event);
  }
  return FALSE;
}

// FALSE lets GTK's own focus handling run as well; the same holds for on_focus_out.
gboolean GtkHostWindow::on_focus_in(GtkWidget*, GdkEvent*, GtkHostWindow* self) {
  host::WindowEvent event;
  event.kind = host::WindowEvent::Kind::Focused;
  self->raise(event);
  return FALSE;
}

gboolean GtkHostWindow::on_focus_out(GtkWidget*, GdkEvent*, GtkHostWindow* self) {
  host::WindowEvent event;
  event.kind = host::WindowEvent::Kind::Blurred;
  self->raise(event);
  return FALSE;
}

// The size goes along because the physical size depends on the scale: 800 application pixels are
// 1600 physical ones at scale 2.
void GtkHostWindow::on_scale_changed(GObject*, GParamSpec*, GtkHostWindow* self) {
  host::WindowEvent event;
  event.kind = host::WindowEvent::Kind::ScaleChanged;
  event.scale_factor = self->scale_factor();
  event.size = self->inner_size();
  self->raise(event);
}

// A panel that comes, goes or changes size changes the work area (X11: _NET_WORKAREA on the root
// window, of which GDK tells nothing): the window is fitted to its monitor again.
GdkFilterReturn GtkHostWindow::on_root_event(GdkXEvent* native, GdkEvent*, GtkHostWindow* self) {
  const auto* event = static_cast<const XEvent*>(native);
  // The filter sees other events of the root window too. The root is tested before it is used to
  // look up the atom.
  if (event->type == PropertyNotify && self->work_area_root_ != nullptr &&
      event->xproperty.atom ==
          gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(self->work_area_root_), "_NET_WORKAREA")) {
    self->fit_to_monitor();
  }
  // The event is only observed; GDK must still process it.
  return GDK_FILTER_CONTINUE;
}

// May be called twice, as on_destroy and the destructor both do. GDK finds the filter by function
// and data, so both must match those given in on_realize.
void GtkHostWindow::unwatch_work_area() {
  if (work_area_root_ == nullptr) return;
  gdk_window_remove_filter(work_area_root_, callback<on_root_event>(), this);
  work_area_root_ = nullptr;
}

// A widget can be realized more than once, so the filter is added only while no root is being
// watched.
void GtkHostWindow::on_realize(GtkWidget* widget, GtkHostWindow* self) {
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window) && self->work_area_root_ == nullptr) {
    GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(widget));
    // Adds to the existing mask, because setting it outright would drop events that others in this
    // process selected on the root.
    gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(root, callback<on_root_event>(), self);
    self->work_area_root_ = root;
  }
  // With both allowed, the window manager's defaults stand. Otherwise the permitted functions are
  // listed one by one: a resizable window that may only be minimized gets move, close, resize and
  // minimize.
  if (gdk_window == nullptr || (self->maximizable_ && self->minimizable_)) return;
  // The window manager offers what these functions allow.
  int functions = GDK_FUNC_MOVE | GDK_FUNC_CLOSE;
  if (gtk_window_get_resizable(self->window_)) functions |= GDK_FUNC_RESIZE;
  if (self->maximizable_) functions |= GDK_FUNC_MAXIMIZE;
  if (self->minimizable_) functions |= GDK_FUNC_MINIMIZE;
  gdk_window_set_functions(gdk_window, static_cast<GdkWMFunction>(functions));
}

// The new theme is stored before the event is raised, so a listener that leads back here finds no
// change and the event is not repeated.
void GtkHostWindow::check_theme() {
  host::Theme now = theme();
  if (now == last_theme_) return;
  last_theme_ = now;
  host::WindowEvent event;
  event.kind = host::WindowEvent::Kind::ThemeChanged;
  event.theme = now;
  raise(event);
}

}  // namespace ordavin::gtk
