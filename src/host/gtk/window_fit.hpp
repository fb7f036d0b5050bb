#pragma once
// A new window fits its monitor's work area with its decorations. The size a window opens with
// is chosen before the window manager has framed it; once it is mapped the frame is known, and a
// window whose frame pushes it past the work area is made as large as fits and centred again.
#include <gtk/gtk.h>

#include "manifest/window_record.hpp"

namespace ordavin::gtk {

// Checks `window` once, when it is first mapped, against the rules of host::initial_geometry.
void refit_when_framed(GtkWindow* window, const manifest::WindowRecord& record);

}  // namespace ordavin::gtk
