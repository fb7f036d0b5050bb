#pragma once
// A top-level GTK window made from a window record: the portable host::Window on GTK 3.
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "host/hooks.hpp"
#include "host/placement.hpp"
#include "manifest/manifest.hpp"

namespace ordavin::gtk {

class GtkHost;
class GtkHostWebview;

class GtkHostWindow final : public host::Window, public std::enable_shared_from_this<GtkHostWindow> {
 public:
  // Creates the window, not yet shown. It is placed and sized for the monitor under the
  // pointer.
  static Result<std::shared_ptr<GtkHostWindow>> create(GtkHost& app, const manifest::WindowRecord& record,
                                                       const manifest::Icon& icon);
  ~GtkHostWindow() override;

  // Shows the window (and focuses it when the record says so).
  void show();
  // Raises the window above the others, restores it if minimised and gives it the focus, as
  // for the user's own request (a later launch, a click on one of its notifications).
  void bring_forward();
  // The GtkWindow; nullptr once destroyed.
  [[nodiscard]] GtkWindow* widget() const { return window_; }
  void attach_webview(const std::shared_ptr<GtkHostWebview>& webview);
  // Destroys the window without a close request.
  void destroy();
  // The system theme may have changed: raise ThemeChanged when this window's theme did.
  void check_theme();

  // host::Window
  [[nodiscard]] const std::string& label() const override { return label_; }
  [[nodiscard]] std::string title() const override;
  [[nodiscard]] host::PhysicalSize inner_size() const override;
  [[nodiscard]] host::PhysicalSize outer_size() const override;
  [[nodiscard]] host::PhysicalPosition inner_position() const override;
  [[nodiscard]] host::PhysicalPosition outer_position() const override;
  [[nodiscard]] double scale_factor() const override;
  [[nodiscard]] bool is_fullscreen() const override;
  [[nodiscard]] bool is_minimized() const override;
  [[nodiscard]] bool is_maximized() const override;
  [[nodiscard]] bool is_focused() const override;
  [[nodiscard]] bool is_decorated() const override;
  [[nodiscard]] bool is_resizable() const override;
  [[nodiscard]] bool is_maximizable() const override { return maximizable_; }
  [[nodiscard]] bool is_minimizable() const override { return minimizable_; }
  [[nodiscard]] bool is_closable() const override;
  [[nodiscard]] bool is_visible() const override;
  [[nodiscard]] bool is_enabled() const override;
  [[nodiscard]] bool is_always_on_top() const override;
  [[nodiscard]] std::optional<host::Monitor> current_monitor() const override;
  [[nodiscard]] std::optional<host::Monitor> primary_monitor() const override;
  [[nodiscard]] std::optional<host::Monitor> monitor_from_point(double x, double y) const override;
  [[nodiscard]] std::vector<host::Monitor> available_monitors() const override;
  [[nodiscard]] Result<host::PhysicalPoint> cursor_position() const override;
  [[nodiscard]] host::Theme theme() const override;
  Status toggle_maximize() override;
  Status start_dragging() override;
  [[nodiscard]] std::vector<std::shared_ptr<host::Webview>> webviews() const override;

 private:
  GtkHostWindow(GtkHost& app, const manifest::WindowRecord& record);

  static gboolean on_delete(GtkWidget*, GdkEvent*, GtkHostWindow* self);
  static void on_destroy(GtkWidget*, GtkHostWindow* self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, GtkHostWindow* self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, GtkHostWindow* self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, GtkHostWindow* self);
  static void on_scale_changed(GObject*, GParamSpec*, GtkHostWindow* self);
  static void on_realize(GtkWidget*, GtkHostWindow* self);
  static GdkFilterReturn on_root_event(GdkXEvent* event, GdkEvent*, GtkHostWindow* self);
  void unwatch_work_area();

  // On a monitor it was not fitted to yet (also its first, once mapped, and one whose work area
  // or the window's frame changed): the minimum-size hint capped at the work area, and the
  // window shrunk onto it where it is larger (placement.hpp).
  void fit_to_monitor();
  bool raise(const host::WindowEvent& event);
  [[nodiscard]] int scale() const;

  GtkHost& app_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  bool maximizable_ = true;
  bool minimizable_ = true;
  bool always_on_top_ = false;
  bool focus_on_show_ = true;
  host::PhysicalSize last_size_;
  host::PhysicalPosition last_position_;
  host::Theme last_theme_ = host::Theme::Light;
  std::vector<std::weak_ptr<GtkHostWebview>> webviews_;
  // The size hints as set, in GTK's pixels, and the record's own minimum they were made from.
  GdkGeometry hints_{};
  int hint_mask_ = 0;
  host::PixelSize minimum_;
  struct FitKey {
    GdkMonitor* monitor = nullptr;
    int x = 0, y = 0, width = 0, height = 0, frame_width = 0, frame_height = 0;
    bool operator==(const FitKey&) const = default;
  };
  FitKey fitted_for_;
  // The root window whose work area is watched (X11), while the window is realized.
  GdkWindow* work_area_root_ = nullptr;
};

// Monitor facts in physical pixels.
host::Monitor describe_monitor(GdkMonitor* monitor);
// The monitor under the pointer, else the primary one, else the first; nullptr without any.
GdkMonitor* monitor_under_pointer(GdkDisplay* display);

}  // namespace ordavin::gtk
