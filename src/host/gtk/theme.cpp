#include "host/gtk/theme.hpp"

#include <gtk/gtk.h>

#include <string_view>

namespace ordavin::gtk {
namespace {

bool dark_name(std::string_view name, bool variant_allowed) {
  return name.ends_with("-dark") || name.ends_with("-Dark") || (variant_allowed && name.ends_with(":dark"));
}

}  // namespace

host::Theme current_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  if (settings != nullptr) {
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  }
  bool dark = prefer_dark != FALSE;
  if (!dark) {
    // GTK_THEME takes the place of the configured name, with a ":variant" of its own; once it is
    // set at all (even empty) WebKit reads nothing else.
    if (const char* forced = g_getenv("GTK_THEME")) {
      dark = dark_name(forced, true);
    } else if (name != nullptr) {
      dark = dark_name(name, false);
    }
  }
  g_free(name);
  return dark ? host::Theme::Dark : host::Theme::Light;
}

}  // namespace ordavin::gtk
