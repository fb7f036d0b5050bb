/*
 * Raises the process's DPI awareness and answers DPI and frame-size questions for the window code.
 * Newer system functions are looked up at run time, and older calls take over when one is absent
 * or fails. Awareness has to be set before the first window exists, which is why run_host does it
 * first; the measurements then follow from it.
 */
#include "win/dpi.hpp"

namespace ordavin::host::win {

namespace {
using SetProcessDpiAwarenessContextFn = BOOL(WINAPI*)(HANDLE context);
using SetProcessDpiAwarenessFn = HRESULT(WINAPI*)(int awareness);
using SetProcessDPIAwareFn = BOOL(WINAPI*)();
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR monitor, int type, UINT* x, UINT* y);
using GetDpiForWindowFn = UINT(WINAPI*)(HWND window);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style, UINT dpi);

// Values of the system headers of Windows 8.1 and 10, which this build's floor does not see.
const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
constexpr int kProcessPerMonitorDpiAware = 2;
constexpr int kEffectiveDpi = 0;
}  // namespace

void become_dpi_aware() {
  if (auto v2 = export_as<SetProcessDpiAwarenessContextFn>(system_export(L"user32.dll", "SetProcessDpiAwarenessContext"))) {
    // Awareness can be set once per process, so the first success ends the search.
    if (v2(kPerMonitorAwareV2)) return;
  }
  if (auto v1 = export_as<SetProcessDpiAwarenessFn>(system_export(L"shcore.dll", "SetProcessDpiAwareness"))) {
    if (SUCCEEDED(v1(kProcessPerMonitorDpiAware))) return;
  }
  if (auto system = export_as<SetProcessDPIAwareFn>(system_export(L"user32.dll", "SetProcessDPIAware"))) {
    system();
  }
}

UINT monitor_dpi(HMONITOR monitor) {
  static const auto for_monitor = export_as<GetDpiForMonitorFn>(system_export(L"shcore.dll", "GetDpiForMonitor"));
  if (for_monitor != nullptr && monitor != nullptr) {
    UINT x = 0, y = 0;
    // Horizontal and vertical effective DPI are equal, so x alone is enough; a failure or a zero
    // falls through to the screen's own value.
    if (SUCCEEDED(for_monitor(monitor, kEffectiveDpi, &x, &y)) && x != 0) return x;
  }
  // Before Windows 8.1 every monitor has the system's DPI.
  HDC screen = GetDC(nullptr);
  int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

UINT window_dpi(HWND window) {
  static const auto for_window = export_as<GetDpiForWindowFn>(system_export(L"user32.dll", "GetDpiForWindow"));
  if (for_window != nullptr) {
    // Zero means the handle was not accepted; the nearest monitor then answers instead.
    UINT dpi = for_window(window);
    if (dpi != 0) return dpi;
  }
  return monitor_dpi(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

SIZE outer_size(SIZE client, DWORD style, DWORD ex_style, UINT dpi) {
  static const auto adjust_for_dpi =
      export_as<AdjustWindowRectExForDpiFn>(system_export(L"user32.dll", "AdjustWindowRectExForDpi"));
  // The rectangle grows outwards from the origin, so left and top can turn negative: a client 800
  // wide with 8 pixels of frame on both sides becomes -8 to 808, hence 816.
  RECT rect{0, 0, client.cx, client.cy};
  if (adjust_for_dpi == nullptr || !adjust_for_dpi(&rect, style, FALSE, ex_style, dpi)) {
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  }
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

PixelRect to_pixel_rect(const RECT& rect) {
  return PixelRect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace ordavin::host::win
