#pragma once
// Whether the window and its page are light or dark.
#include "host/hooks.hpp"

namespace ordavin::gtk {

// The colour scheme pages are given (prefers-color-scheme), decided the way WebKitGTK decides it
// from the same settings that choose the window's GTK theme: dark when the application prefers
// the dark variant (gtk-application-prefer-dark-theme, which the desktop portal's colour-scheme
// choice sets), else when the theme forced through GTK_THEME is a dark one ("Adwaita:dark",
// "Adwaita-dark"), else, without GTK_THEME, when the configured theme name is a dark one.
host::Theme current_theme();

// Keeps gtk-application-prefer-dark-theme on the desktop portal's colour-scheme choice, for the
// whole run, when the session has a portal; otherwise the GTK theme alone decides.
void follow_system_color_scheme();

}  // namespace ordavin::gtk
