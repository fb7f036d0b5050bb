#include "gtk/ui/theme.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <string_view>
#include <utility>

#include "gtk/protocol/callbacks.hpp"
#include "gtk/protocol/glib_handles.hpp"

namespace ordavin::gtk {
namespace {

bool dark_name(std::string_view name, bool variant_allowed) {
  return name.ends_with("-dark") || name.ends_with("-Dark") || (variant_allowed && name.ends_with(":dark"));
}

}  // namespace

host::Theme current_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean prefer_dark = FALSE;
  gchar* raw_name = nullptr;
  if (settings != nullptr) {
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &raw_name, nullptr);
  }
  GCharHandle owned_name(raw_name);
  const gchar* name = owned_name.get();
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
  return dark ? host::Theme::Dark : host::Theme::Light;
}

namespace {

// ---- following the system's light or dark preference -----------------------------------------

// The desktop portal publishes the user's colour-scheme choice (1: prefer dark, 2: prefer
// light); GTK 3 themes and WebKit's prefers-color-scheme follow gtk-application-prefer-dark-theme.
void apply_color_scheme(GVariantHandle value) {
  while (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_VARIANT)) {
    value.reset(g_variant_get_variant(value.get()));
  }
  if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) return;
  const guint32 scheme = g_variant_get_uint32(value.get());
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_object_set(settings, "gtk-application-prefer-dark-theme", scheme == 1 ? TRUE : FALSE, nullptr);
  }
}

void on_portal_signal(GDBusProxy*, gchar*, gchar* signal, GVariant* parameters) {
  if (g_strcmp0(signal, "SettingChanged") != 0 || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const char* space = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
  GVariantHandle owned(value);
  if (g_strcmp0(space, "org.freedesktop.appearance") == 0 && g_strcmp0(key, "color-scheme") == 0) {
    apply_color_scheme(std::move(owned));
  }
}

void on_color_scheme_read(GObject* source, GAsyncResult* result, void*) {
  GVariantHandle reply(g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, nullptr));
  if (!reply) return;
  GVariant* value = nullptr;
  g_variant_get(reply.get(), "(v)", &value);
  apply_color_scheme(GVariantHandle(value));
}

void on_portal_proxy(GObject*, GAsyncResult* result, void*) {
  GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, nullptr);
  if (proxy == nullptr) return;  // no portal: the GTK theme alone decides
  connect<on_portal_signal>(proxy, "g-signal");
  g_dbus_proxy_call(proxy, "ReadOne", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
                    G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, callback<on_color_scheme_read>(), nullptr);
  // The proxy (its one reference) stays for the run so that changes keep arriving.
}

}  // namespace

void follow_system_color_scheme() {
  // Only on a session that has a bus: connecting would otherwise start one of its own.
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return;
  g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr,
                           "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                           "org.freedesktop.portal.Settings", nullptr, callback<on_portal_proxy>(), nullptr);
}

}  // namespace ordavin::gtk
