/*
 * Turns a window record into a Win32 window with one child window that hosts the web view, and
 * keeps it sized to its monitor. create() computes the placement and then calls CreateWindowExW,
 * during which window_proc ties the handle to the object and handle() makes the child. Later
 * messages take the same path: size limits are answered from the record, and a changed monitor or
 * work area leads to fit_to_monitor(). Sizes in the record are logical and client-only, so they
 * are scaled and given a frame before they reach the system. Destroying the last open window ends
 * the message loop.
 */
#include "win/main_window.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "win/dpi.hpp"

namespace ordavin::host::win {

namespace {
constexpr wchar_t kWindowClass[] = L"OrdavinWindow";
constexpr wchar_t kWebviewHostClass[] = L"OrdavinWebviewHost";
// Raised in WM_CREATE and lowered in WM_DESTROY; reaching zero posts WM_QUIT. It has no lock, so
// the windows have to share one thread.
int g_open_windows = 0;
// Windows 8.1 and later send it when the window's monitor scale changes; above this build's floor.
constexpr UINT kDpiChanged = 0x02E0;

HINSTANCE this_module() { return GetModuleHandleW(nullptr); }

// Registers the two window classes once; the error of the first failed attempt is kept.
Status register_classes(WNDPROC main_proc) {
  // The static runs its initialiser on the first call alone, so the window procedure passed then
  // is the one registered.
  static const std::optional<std::string> failure = [&]() -> std::optional<std::string> {
    WNDCLASSEXW main{};
    main.cbSize = sizeof main;
    main.lpfnWndProc = main_proc;
    main.hInstance = this_module();
    main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    main.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    main.lpszClassName = kWindowClass;
    if (RegisterClassExW(&main) == 0) return last_error_text();

    WNDCLASSEXW host{};
    host.cbSize = sizeof host;
    host.lpfnWndProc = DefWindowProcW;
    host.hInstance = this_module();
    host.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // No background brush is set, so the system does not paint over the area meant for the web
    // view.
    host.lpszClassName = kWebviewHostClass;
    if (RegisterClassExW(&host) == 0) return last_error_text();
    return std::nullopt;
  }();
  if (failure) return Error{"cannot register the window classes: " + *failure};
  return {};
}

DWORD style_for(const manifest::WindowRecord& record) {
  DWORD style = WS_CLIPCHILDREN;
  if (record.decorations) {
    style |= WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    if (record.minimizable) style |= WS_MINIMIZEBOX;
    // A window of fixed size gets no maximise box, even when the record calls it maximizable.
    if (record.maximizable && record.resizable) style |= WS_MAXIMIZEBOX;
  } else {
    style |= WS_POPUP;
  }
  // Applies with or without decorations: an undecorated, resizable window is a pop-up with a
  // sizing frame.
  if (record.resizable) style |= WS_THICKFRAME;
  return style;
}

DWORD ex_style_for(const manifest::WindowRecord& record) {
  DWORD ex_style = 0;
  if (record.alwaysOnTop) ex_style |= WS_EX_TOPMOST;
  // A tool window has no taskbar button, and it is left out of Alt+Tab as well.
  if (record.skipTaskbar) ex_style |= WS_EX_TOOLWINDOW;
  return ex_style;
}

// A logical length or offset in physical pixels at `scale` (1.0 = 96 DPI), rounded to the nearest
// pixel; offsets may be negative on monitors left of or above the primary one.
LONG physical_px(double logical, double scale) { return static_cast<LONG>(std::lround(logical * scale)); }

// A record's optional logical size in physical pixels, with a default for "not set".
LONG scaled(const std::optional<double>& logical, double scale, LONG unset) {
  // At 144 DPI the scale is 1.5, so 801 logical pixels make 1201.5 and round to 1202. An absent
  // value gives `unset` without scaling.
  return logical ? physical_px(*logical, scale) : unset;
}
}  // namespace

int MainWindow::open_windows() { return g_open_windows; }

// The styles are computed from record_, not from the parameter that was moved from, so record_
// must be declared before them in the class.
MainWindow::MainWindow(manifest::WindowRecord record, HICON icon)
    : record_(std::move(record)), icon_(icon), style_(style_for(record_)), ex_style_(ex_style_for(record_)) {}

MainWindow::~MainWindow() {
  // The window goes first because it may still show the icon. DestroyWindow sends its last
  // messages synchronously, so they reach handle() while the object is still whole.
  destroy();
  if (icon_ != nullptr) DestroyIcon(icon_);
}

Result<std::unique_ptr<MainWindow>> MainWindow::create(const manifest::WindowRecord& record, const manifest::Icon& icon) {
  if (Status registered = register_classes(&MainWindow::window_proc); !registered) return registered.error();
  auto title = to_utf16(record.title);
  if (!title) return Error{"invalid window title: " + title.message()};

  // The object exists before its window because window_proc receives its pointer during creation.
  // From here on, an early return cleans up through the destructor.
  std::unique_ptr<MainWindow> window(new MainWindow(record, icon_from_rgba(icon)));

  // The monitor the window opens on: the one at the requested position, else the primary one.
  POINT anchor{0, 0};
  if (!record.center && record.x && record.y) {
    // The scale is not known until a monitor is chosen, so the position is used unscaled here. One
    // coordinate without the other is ignored.
    anchor = POINT{static_cast<LONG>(*record.x), static_cast<LONG>(*record.y)};
  }
  HMONITOR monitor = MonitorFromPoint(anchor, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO monitor_info{};
  monitor_info.cbSize = sizeof monitor_info;
  GetMonitorInfoW(monitor, &monitor_info);
  const UINT dpi = monitor_dpi(monitor);
  const double scale = scale_of(dpi);

  // The record's size where the window fits the work area with its frame, else the largest
  // that does, never below the minimum.
  const SIZE wanted{physical_px(record.width, scale), physical_px(record.height, scale)};
  // Fitting works on client sizes, so the frame is passed separately as outer minus client. At
  // scale 1.5 a record of 800 by 600 wants 1200 by 900; if the outer size is 1224 by 960, the
  // frame is 24 by 60. The outer size is then computed anew from the fitted client size.
  const SIZE wanted_outer = outer_size(wanted, window->style_, window->ex_style_, dpi);
  const PixelRect work = to_pixel_rect(monitor_info.rcWork);
  const PixelSize fitted =
      fitted_inner(PixelSize{wanted.cx, wanted.cy},
                   PixelSize{scaled(record.minWidth, scale, 0), scaled(record.minHeight, scale, 0)},
                   PixelSize{wanted_outer.cx - wanted.cx, wanted_outer.cy - wanted.cy}, PixelSize{work.width, work.height});
  const SIZE outer = outer_size(SIZE{fitted.width, fitted.height}, window->style_, window->ex_style_, dpi);
  // Without a position the system places an overlapped window itself; for a pop-up it reads the
  // default as 0, 0.
  PixelRect place{CW_USEDEFAULT, CW_USEDEFAULT, outer.cx, outer.cy};
  if (record.center) {
    place = centred_in(work, outer.cx, outer.cy);
  } else if (record.x && record.y) {
    place.x = physical_px(*record.x, scale);
    place.y = physical_px(*record.y, scale);
  }

  // WM_NCCREATE and WM_CREATE are handled inside this call, so hwnd_ and webview_host_ are already
  // set when it succeeds.
  HWND hwnd = CreateWindowExW(window->ex_style_, kWindowClass, title->c_str(), window->style_, place.x, place.y,
                              place.width, place.height, nullptr, nullptr, this_module(), window.get());
  if (hwnd == nullptr) return Error{"cannot create the window: " + last_error_text()};
  window->fitted_monitor_ = monitor;  // fitted to it above
  window->fitted_work_ = work;
  if (window->webview_host_ == nullptr) {
    // The error text is taken before destroy(), whose system calls may replace the last error.
    Error error{"cannot create the web view host window: " + last_error_text()};
    window->destroy();
    return error;
  }
  if (window->icon_ != nullptr) {
    // WM_SETICON does not pass ownership on; the destructor still has to free the icon.
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(window->icon_));
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(window->icon_));
  }
  // Greying the menu item also disables the caption's close button. destroy() still works, as it
  // does not go through the menu.
  if (!record.closable) EnableMenuItem(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  return window;
}

void MainWindow::show() {
  if (hwnd_ == nullptr || !record_.visible) return;
  // Maximized takes precedence over the focus choice; an unfocused window is otherwise shown
  // without being activated.
  int command = record_.maximized ? SW_SHOWMAXIMIZED : (record_.focus ? SW_SHOW : SW_SHOWNOACTIVATE);
  ShowWindow(hwnd_, command);
  if (record_.focus && record_.focusable) {
    SetForegroundWindow(hwnd_);
    // Focus goes to the child, so that key presses arrive at the web view's area and not at the
    // frame.
    SetFocus(webview_host_);
  }
}

void MainWindow::destroy() {
  // WM_NCDESTROY clears hwnd_ during this call, so calling again, or after the user closed the
  // window, does nothing.
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

MainWindow::Room MainWindow::room() const {
  Room room;
  room.monitor = MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (room.monitor != nullptr && GetMonitorInfoW(room.monitor, &info)) room.work = to_pixel_rect(info.rcWork);
  room.dpi = window_dpi(hwnd_);
  // The frame does not depend on the client size, so any probe will do: an outer size of 1016 by
  // 1039 means a frame of 16 by 39.
  const SIZE probe{1000, 1000};
  const SIZE outer = outer_size(probe, style_, ex_style_, room.dpi);
  room.frame = PixelSize{outer.cx - probe.cx, outer.cy - probe.cy};
  return room;
}

PixelSize MainWindow::minimum_inner(double scale) const {
  // An unset minimum becomes 0, which is no lower bound on that axis.
  return PixelSize{scaled(record_.minWidth, scale, 0), scaled(record_.minHeight, scale, 0)};
}

void MainWindow::min_max_info(MINMAXINFO& info) const {
  const Room here = room();
  const double scale = scale_of(here.dpi);
  if (record_.minWidth || record_.minHeight) {
    // Capped at the work area of the window's monitor where the record's does not fit there.
    const PixelSize least =
        reachable_minimum(minimum_inner(scale), here.frame, PixelSize{here.work.width, here.work.height});
    // The system's tracking limits are outer sizes, so the frame is added before they are stored.
    SIZE min_outer = outer_size(SIZE{least.width, least.height}, style_, ex_style_, here.dpi);
    if (record_.minWidth) info.ptMinTrackSize.x = min_outer.cx;
    if (record_.minHeight) info.ptMinTrackSize.y = min_outer.cy;
  }
  const UINT dpi = here.dpi;
  if (record_.maxWidth || record_.maxHeight) {
    // Both axes are computed together, but an unset one, passed as 0, is not written and keeps the
    // system's limit. With only maxWidth 1000 at scale 1.5 and a frame 24 wide, x becomes 1524 and
    // y stays as it was.
    SIZE max_outer = outer_size(SIZE{scaled(record_.maxWidth, scale, 0), scaled(record_.maxHeight, scale, 0)},
                                style_, ex_style_, dpi);
    if (record_.maxWidth) info.ptMaxTrackSize.x = max_outer.cx;
    if (record_.maxHeight) info.ptMaxTrackSize.y = max_outer.cy;
  }
}

void MainWindow::fit_to_monitor() {
  // A maximised or minimised window returns before the fitted monitor is recorded, so a later call
  // still notices the change.
  if (hwnd_ == nullptr || IsZoomed(hwnd_) || IsIconic(hwnd_)) return;
  const Room here = room();
  if (here.monitor == fitted_monitor_ && here.work == fitted_work_) return;  // the user's sizes stand
  // Recorded before the window is moved: SetWindowPos below can send messages that lead back here,
  // and such a call returns early if the monitor and work area are the same.
  fitted_monitor_ = here.monitor;
  fitted_work_ = here.work;
  if (here.work.width <= 0 || here.work.height <= 0) return;
  RECT outer{};
  RECT client{};
  if (!GetWindowRect(hwnd_, &outer) || !GetClientRect(hwnd_, &client)) return;
  const PixelSize now{client.right, client.bottom};
  const PixelSize fitted = fitted_inner(now, minimum_inner(scale_of(here.dpi)), here.frame,
                                        PixelSize{here.work.width, here.work.height});
  // This step may shrink the window but not grow it: a width of 1200 with a fitted width of 1300
  // stays 1200, while a fitted width of 900 is taken.
  const PixelSize inner{std::min(fitted.width, now.width), std::min(fitted.height, now.height)};
  const SIZE size = outer_size(SIZE{inner.width, inner.height}, style_, ex_style_, here.dpi);
  // Onto the work area where it hangs over its right or bottom edge, and never above or left of it.
  const LONG x = std::max(std::min<LONG>(outer.left, here.work.x + here.work.width - size.cx), LONG{here.work.x});
  // With a work area from 0 to 1040, a window 600 high at 700 moves up to 440. One 1100 high would
  // land at -60, and the outer max puts it back at 0, so the title bar stays in view and the
  // excess hangs below.
  const LONG y = std::max(std::min<LONG>(outer.top, here.work.y + here.work.height - size.cy), LONG{here.work.y});
  if (x != outer.left || y != outer.top || size.cx != outer.right - outer.left || size.cy != outer.bottom - outer.top) {
    SetWindowPos(hwnd_, nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

LRESULT CALLBACK MainWindow::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    // Set here because handle() uses hwnd_ for messages that arrive before CreateWindowExW
    // returns.
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  // WM_GETMINMAXINFO arrives before WM_NCCREATE; it gets the defaults.
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // This also covers messages after WM_NCDESTROY, which has cleared the pointer.
  if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      RECT client{};
      GetClientRect(hwnd_, &client);
      webview_host_ = CreateWindowExW(0, kWebviewHostClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                      0, 0, client.right, client.bottom, hwnd_, nullptr, this_module(), nullptr);
      // Counted even when the child could not be made, because WM_DESTROY lowers the count in
      // either case; create() checks for the missing child.
      ++g_open_windows;
      return 0;
    }
    case WM_GETMINMAXINFO:
      min_max_info(*reinterpret_cast<MINMAXINFO*>(lparam));
      return 0;
    case WM_SIZE:
      if (webview_host_ != nullptr) {
        // For WM_SIZE, lparam packs the new client width in its low word and the height in its
        // high word.
        MoveWindow(webview_host_, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
      }
      return 0;
    case kDpiChanged: {
      // Keep the logical size on the new monitor: the system suggests the rectangle for it; then
      // fit it to that monitor's work area.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // The resulting WM_SIZE resizes the child, so it needs no separate call here.
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      fit_to_monitor();
      return 0;
    }
    // The user let go of the window on another monitor, or a monitor's work area changed (a task
    // bar moved, a monitor went): fitted to the monitor it is on now.
    case WM_EXITSIZEMOVE:
    case WM_DISPLAYCHANGE:
      fit_to_monitor();
      return 0;
    case WM_SETTINGCHANGE:
      // The message announces many kinds of settings; the others need no new fit.
      if (wparam == SPI_SETWORKAREA) fit_to_monitor();
      return DefWindowProcW(hwnd_, message, wparam, lparam);
    case WM_DESTROY:
      // The system destroys the child after this message, so the handle is dropped now and a late
      // WM_SIZE cannot use it.
      webview_host_ = nullptr;
      if (--g_open_windows == 0) PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY: {
      // The handle is copied because the default processing still needs it after hwnd_ is cleared.
      // Clearing the stored pointer cuts the window's link to the object.
      HWND hwnd = hwnd_;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    default:
      return DefWindowProcW(hwnd_, message, wparam, lparam);
  }
}

HICON icon_from_rgba(const manifest::Icon& icon) {
  // The product is computed in size_t, so large dimensions are not multiplied in a narrower type.
  // Extra bytes are tolerated; too few, or an empty side, give no icon, which create() accepts.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() < std::size_t{icon.width} * icon.height * 4) {
    return nullptr;
  }
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(icon.width);
  header.bV5Height = -static_cast<LONG>(icon.height);  // rows top to bottom
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;

  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (color == nullptr || bits == nullptr) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  const std::size_t pixels = std::size_t{icon.width} * icon.height;
  for (std::size_t i = 0; i < pixels; ++i) {
    // The masks above put blue in the lowest byte, so red and blue trade places: RGBA 255, 128, 0,
    // 255 is stored as 0, 128, 255, 255.
    out[i * 4 + 0] = icon.rgba[i * 4 + 2];
    out[i * 4 + 1] = icon.rgba[i * 4 + 1];
    out[i * 4 + 2] = icon.rgba[i * 4 + 0];
    out[i * 4 + 3] = icon.rgba[i * 4 + 3];
  }
  // With a 32-bit colour bitmap the alpha channel decides; the mask only has to exist.
  HBITMAP mask = CreateBitmap(static_cast<int>(icon.width), static_cast<int>(icon.height), 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  // CreateIconIndirect copies both bitmaps, so they are deleted whether or not it succeeds. The
  // caller owns the returned icon.
  HICON result = mask != nullptr ? CreateIconIndirect(&info) : nullptr;
  DeleteObject(color);
  if (mask != nullptr) DeleteObject(mask);
  return result;
}

}  // namespace ordavin::host::win
