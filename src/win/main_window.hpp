#pragma once
// A top-level window made from a window record, with the child window that carries its web view
// filling the client area.
#include <memory>
#include <string>

#include "host/placement.hpp"
#include "win/win32.hpp"
#include "manifest/manifest.hpp"

namespace ordavin::host::win {

class MainWindow {
 public:
  // Created hidden: `show` makes it visible once its web view exists, so the user never sees an
  // empty frame that then disappears. `icon` is the default window icon.
  static Result<std::unique_ptr<MainWindow>> create(const manifest::WindowRecord& record, const manifest::Icon& icon);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Shows the window as the record asks (visible, maximized, focus).
  void show();
  void destroy();

  [[nodiscard]] HWND hwnd() const { return hwnd_; }
  [[nodiscard]] HWND webview_host() const { return webview_host_; }
  [[nodiscard]] const std::string& label() const { return record_.label; }

  // Windows still open in this process; when the last one is destroyed the message loop is asked
  // to end with status 0.
  static int open_windows();

 private:
  MainWindow(manifest::WindowRecord record, HICON icon);
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  void min_max_info(MINMAXINFO& info) const;

  // The monitor the window is on, its work area, its scale and the window's frame at that scale.
  struct Room {
    HMONITOR monitor = nullptr;
    PixelRect work;
    UINT dpi = 96;
    PixelSize frame;
  };
  [[nodiscard]] Room room() const;
  [[nodiscard]] PixelSize minimum_inner(double scale) const;
  // On a monitor (or a work area) it was not fitted to yet: shrunk onto the work area where it is
  // larger, and moved onto it where it hangs over (the placement rule of host/placement.hpp).
  void fit_to_monitor();

  manifest::WindowRecord record_;
  HICON icon_ = nullptr;
  HWND hwnd_ = nullptr;
  HWND webview_host_ = nullptr;
  DWORD style_ = 0;
  DWORD ex_style_ = 0;
  HMONITOR fitted_monitor_ = nullptr;
  PixelRect fitted_work_;
};

// Makes an icon from RGBA rows (top to bottom); nullptr when the system refuses.
HICON icon_from_rgba(const manifest::Icon& icon);

}  // namespace ordavin::host::win
