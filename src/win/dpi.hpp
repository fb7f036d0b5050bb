#pragma once
// Per-monitor DPI: the process asks to be per-monitor aware, and windows are sized from the DPI
// of the monitor they are on. Everything newer than Vista is looked up at run time.
#include "host/placement.hpp"
#include "win/win32.hpp"

namespace ordavin::host::win {

inline constexpr UINT kDefaultDpi = 96;

// Per-monitor aware (version 2 where the system has it, else version 1, else system aware).
// A system that refuses (an earlier setting, a manifest, wine's refusal of version 2) is no
// failure: the process simply keeps the awareness it has.
void become_dpi_aware();

UINT monitor_dpi(HMONITOR monitor);
UINT window_dpi(HWND window);
inline double scale_of(UINT dpi) { return static_cast<double>(dpi) / kDefaultDpi; }

// The outer size of a window with the given styles whose client area is `client`, at `dpi`.
SIZE outer_size(SIZE client, DWORD style, DWORD ex_style, UINT dpi);

PixelRect to_pixel_rect(const RECT& rect);

}  // namespace ordavin::host::win
