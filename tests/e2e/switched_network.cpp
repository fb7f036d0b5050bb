/*
 * Puts a monitor of its own behind GIO's default network monitor and lets a file decide whether it
 * reports a network. Installing it registers the type, reads the file for the starting state and
 * starts a timer. The monitor object is created later, when the default is first asked for, and
 * takes that starting state. From then on the timer's handler compares file and object, and on a
 * difference updates the object and emits the signals.
 */
#include "switched_network.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

// Ids start at 1 because GObject reserves property id 0.
enum Property { kAvailable = 1, kMetered, kConnectivity };

struct SwitchedNetwork {
  // Must stay first: the casts between GObject, GNetworkMonitor and this struct rely on both
  // starting at the same address.
  GObject parent;
  gboolean available;
};

struct SwitchedNetworkClass {
  GObjectClass parent;
};

GType switched_network_type();

SwitchedNetwork* the_network = nullptr;
gboolean initially_available = TRUE;

void get_property(GObject* object, guint id, GValue* value, GParamSpec*) {
  const gboolean available = reinterpret_cast<SwitchedNetwork*>(object)->available;
  switch (id) {
    case kAvailable:
      g_value_set_boolean(value, available);
      break;
    case kMetered:
      g_value_set_boolean(value, FALSE);
      break;
    case kConnectivity:
      g_value_set_enum(value, available ? G_NETWORK_CONNECTIVITY_FULL : G_NETWORK_CONNECTIVITY_LOCAL);
      break;
    default:
      break;
  }
}

gboolean can_reach(GNetworkMonitor* monitor, GSocketConnectable*, GCancellable*, GError** error) {
  if (reinterpret_cast<SwitchedNetwork*>(monitor)->available) return TRUE;
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, "the network is switched off");
  return FALSE;
}

void class_init(gpointer klass, gpointer) {
  auto* object_class = static_cast<GObjectClass*>(klass);
  object_class->get_property = get_property;
  // The properties belong to the GNetworkMonitor interface, so the class overrides them by name
  // instead of installing new ones.
  g_object_class_override_property(object_class, kAvailable, "network-available");
  g_object_class_override_property(object_class, kMetered, "network-metered");
  g_object_class_override_property(object_class, kConnectivity, "connectivity");
}

void instance_init(GTypeInstance* instance, gpointer) {
  auto* self = reinterpret_cast<SwitchedNetwork*>(instance);
  self->available = initially_available;
  the_network = self;
}

void monitor_init(gpointer iface, gpointer) { static_cast<GNetworkMonitorInterface*>(iface)->can_reach = can_reach; }

gboolean init(GInitable*, GCancellable*, GError**) { return TRUE; }

void initable_init(gpointer iface, gpointer) { static_cast<GInitableIface*>(iface)->init = init; }

GType switched_network_type() {
  static GType type = [] {
    GType made = g_type_register_static_simple(G_TYPE_OBJECT, "OrdavinSwitchedNetwork", sizeof(SwitchedNetworkClass),
                                               class_init, sizeof(SwitchedNetwork), instance_init, GTypeFlags{});
    // GNetworkMonitor has GInitable as a prerequisite, so this interface has to be added first.
    const GInterfaceInfo initable{initable_init, nullptr, nullptr};
    g_type_add_interface_static(made, G_TYPE_INITABLE, &initable);
    const GInterfaceInfo monitor{monitor_init, nullptr, nullptr};
    g_type_add_interface_static(made, G_TYPE_NETWORK_MONITOR, &monitor);
    return made;
  }();
  return type;
}

// The switch is a file: "off" in it switches the network off, anything else on.
gboolean on_tick(gpointer data) {
  gchar* text = nullptr;
  // An unreadable file leaves the text null and counts as on. The search is for a substring, so
  // "offline" also switches off.
  const bool off = g_file_get_contents(static_cast<const char*>(data), &text, nullptr, nullptr) &&
                   g_strstr_len(text, -1, "off") != nullptr;
  g_free(text);
  const gboolean available = off ? FALSE : TRUE;
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  auto* self = reinterpret_cast<SwitchedNetwork*>(monitor);
  // The pointer comparison comes first, so the field is read only if the default monitor is this
  // file's own object.
  if (self != the_network || self->available == available) return G_SOURCE_CONTINUE;
  // Stored before the signals, so that handlers asking for the property or calling can_reach get
  // the new state.
  self->available = available;
  g_object_notify(G_OBJECT(monitor), "network-available");
  g_signal_emit_by_name(monitor, "network-changed", available);
  // Said once every handler has run (the signal is emitted in this call): whatever the host does
  // about the change, it has decided by now.
  std::fprintf(stderr, "network: %s\n", available ? "on" : "off");
  std::fflush(stderr);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void install_switched_network(const char* switch_file) {
  g_io_extension_point_register(G_NETWORK_MONITOR_EXTENSION_POINT_NAME);
  // GIO prefers the implementation with the highest priority, hence the large number.
  g_io_extension_point_implement(G_NETWORK_MONITOR_EXTENSION_POINT_NAME, switched_network_type(),
                                 "ordavin-switched", 1000);
  gchar* text = nullptr;
  if (g_file_get_contents(switch_file, &text, nullptr, nullptr) && g_strstr_len(text, -1, "off") != nullptr) {
    initially_available = FALSE;
  }
  g_free(text);
  // The timer keeps its own copy of the path, needed for as long as on_tick goes on returning
  // G_SOURCE_CONTINUE.
  g_timeout_add(100, on_tick, g_strdup(switch_file));
}
