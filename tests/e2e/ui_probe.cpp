// The harness with the program's own hooks (and WebKit's stand-in camera and microphone),
// reporting what the user sees besides the page: for
// tests of the window's own bars (downloads, permission prompts, the crash bar) and the page
// titles the web views show, and of the host's log records.
//
// On stderr, one line each time something changes (checked every 100 ms, after the layout):
//   ui: {"labels": [texts], "buttons": [{"label", "x", "y"}], "progress": [fractions],
//        "pages": [{"title", "uri", "back", "x", "y", "width", "height"}],
//        "windows": [{"width", "height"}]}
// where x and y are the button's centre on the screen, for xdotool to click (a button whose
// centre is scrolled out of sight is left out), and "back" counts the entries of the page's back
// list, where x and y are the web view's top-left corner and width and height its size; and one
// line for
// each log record:
//   log: {"level", "target", "message"}
// With ORDAVIN_UI_PROBE_PAGE_SCRIPT set (an expression), it is evaluated in the main frame of
// each web view whenever a load there finishes, and its value reported:
//   page: {"uri", "value"}
// ORDAVIN_UI_PROBE_STALL_SECONDS and ORDAVIN_UI_PROBE_RETRY_SECONDS shorten the time a load may
// go without progress and the first wait before a failed load is tried again. With
// ORDAVIN_UI_PROBE_SWITCHED_NETWORK naming a file, the network monitor is one that the file
// switches: the network is gone while the file says "off", and each switch is reported, once the
// host has heard of it, as
//   network: on|off
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "gtk/harness/harness.hpp"
#include "gtk/protocol/callbacks.hpp"
#include "gtk/ui/webview.hpp"
#include "support/log.hpp"
#include "switched_network.hpp"

namespace {

using nlohmann::json;
using namespace ordavin;

void print(const char* prefix, const json& value) {
  const std::string line = value.dump(-1, ' ', false, json::error_handler_t::replace);
  std::fprintf(stderr, "%s: %s\n", prefix, line.c_str());
  std::fflush(stderr);
}

// Visible, and laid out (before its first allocation a widget has a 1 x 1 size).
bool shown(GtkWidget* widget) {
  return gtk_widget_get_visible(widget) && gtk_widget_get_mapped(widget) && gtk_widget_get_allocated_width(widget) > 1;
}

// A point of the widget (relative to its top-left corner) on the screen; the centre by default.
bool on_screen(GtkWidget* widget, int& x, int& y, bool centre = true) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  GdkWindow* window = gtk_widget_get_window(top);
  if (window == nullptr) return false;
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  int within_x = 0, within_y = 0;
  if (!gtk_widget_translate_coordinates(widget, top, centre ? allocation.width / 2 : 0,
                                        centre ? allocation.height / 2 : 0, &within_x, &within_y)) {
    return false;
  }
  int origin_x = 0, origin_y = 0;
  gdk_window_get_origin(window, &origin_x, &origin_y);
  x = origin_x + within_x;
  y = origin_y + within_y;
  return true;
}

// The widget's centre lies within each of its ancestors (not scrolled out of a viewport).
bool in_sight(GtkWidget* widget) {
  const int x = gtk_widget_get_allocated_width(widget) / 2, y = gtk_widget_get_allocated_height(widget) / 2;
  for (GtkWidget* up = gtk_widget_get_parent(widget); up != nullptr; up = gtk_widget_get_parent(up)) {
    int within_x = 0, within_y = 0;
    if (!gtk_widget_translate_coordinates(widget, up, x, y, &within_x, &within_y)) return false;
    if (within_x < 0 || within_y < 0 || within_x >= gtk_widget_get_allocated_width(up) ||
        within_y >= gtk_widget_get_allocated_height(up)) {
      return false;
    }
  }
  return true;
}

void collect(GtkWidget* widget, json& snapshot);
void collect_child(GtkWidget* child, json* snapshot) { collect(child, *snapshot); }

void collect(GtkWidget* widget, json& snapshot) {
  if (!shown(widget)) return;
  if (WEBKIT_IS_WEB_VIEW(widget)) {
    const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(widget));
    const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(widget));
    int x = 0, y = 0;
    on_screen(widget, x, y, false);
    WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(WEBKIT_WEB_VIEW(widget));
    GList* back = webkit_back_forward_list_get_back_list(history);
    snapshot["pages"].push_back({{"title", title != nullptr ? title : ""},
                                 {"uri", uri != nullptr ? uri : ""},
                                 {"back", g_list_length(back)},
                                 {"x", x},
                                 {"y", y},
                                 {"width", gtk_widget_get_allocated_width(widget)},
                                 {"height", gtk_widget_get_allocated_height(widget)}});
    g_list_free(back);
    return;
  }
  if (GTK_IS_BUTTON(widget)) {
    const char* label = gtk_button_get_label(GTK_BUTTON(widget));
    gchar* tooltip = gtk_widget_get_tooltip_text(widget);
    std::string name = label != nullptr ? label : (tooltip != nullptr ? tooltip : "");
    g_free(tooltip);
    // A button with an icon alone goes by the icon's name.
    GtkWidget* image = gtk_button_get_image(GTK_BUTTON(widget));
    if (image == nullptr && GTK_IS_BIN(widget)) image = gtk_bin_get_child(GTK_BIN(widget));
    if (name.empty() && image != nullptr && GTK_IS_IMAGE(image)) {
      const gchar* icon = nullptr;
      if (gtk_image_get_storage_type(GTK_IMAGE(image)) == GTK_IMAGE_ICON_NAME) {
        gtk_image_get_icon_name(GTK_IMAGE(image), &icon, nullptr);
      }
      if (icon != nullptr) name = icon;
    }
    std::erase(name, '_');  // mnemonics
    int x = 0, y = 0;
    if (in_sight(widget) && on_screen(widget, x, y)) snapshot["buttons"].push_back({{"label", name}, {"x", x}, {"y", y}});
    return;
  }
  if (GTK_IS_LABEL(widget)) {
    snapshot["labels"].push_back(gtk_label_get_text(GTK_LABEL(widget)));
    return;
  }
  if (GTK_IS_PROGRESS_BAR(widget)) {
    snapshot["progress"].push_back(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(widget)));
    return;
  }
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(GTK_CONTAINER(widget), gtk::callback<collect_child>(), &snapshot);
  }
}

void report_ui(std::string& last) {
  json snapshot = {{"labels", json::array()}, {"buttons", json::array()}, {"progress", json::array()},
                   {"pages", json::array()}, {"windows", json::array()}};
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    GtkWidget* window = GTK_WIDGET(item->data);
    if (shown(window) && gtk_window_get_window_type(GTK_WINDOW(window)) == GTK_WINDOW_TOPLEVEL) {
      snapshot["windows"].push_back(
          {{"width", gtk_widget_get_allocated_width(window)}, {"height", gtk_widget_get_allocated_height(window)}});
    }
    collect(window, snapshot);
  }
  g_list_free(toplevels);
  const std::string text = snapshot.dump();
  if (text != last) {
    last = text;
    print("ui", snapshot);
  }
}

// A widget hidden or shown moves the others only at the next frame's layout: a snapshot taken in
// between would name a bar as gone while the page still sits below it, and a click sent there would
// miss. So every tick asks the windows' frame clocks for a frame and reports after its paint, when
// the layout is done; a window without a frame clock (not mapped) is reported at once.
void on_after_paint(GdkFrameClock*, std::string* last) { report_ui(*last); }

gboolean on_tick(std::string* last) {
  bool asked = false;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    GdkFrameClock* clock = gtk_widget_get_mapped(GTK_WIDGET(item->data))
                               ? gtk_widget_get_frame_clock(GTK_WIDGET(item->data))
                               : nullptr;
    if (clock == nullptr) continue;
    if (g_object_get_data(G_OBJECT(clock), "ordavin-ui-probe") == nullptr) {
      g_object_set_data(G_OBJECT(clock), "ordavin-ui-probe", last);
      gtk::connect<on_after_paint>(clock, "after-paint", last);
    }
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
    asked = true;
  }
  g_list_free(toplevels);
  if (!asked) report_ui(*last);
  return G_SOURCE_CONTINUE;
}

void on_script_done(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(source));
  json report = {{"uri", uri != nullptr ? uri : ""}};
  if (value != nullptr) {
    gchar* text = jsc_value_to_json(value, 0);
    report["value"] = text != nullptr ? json::parse(text, nullptr, false) : json();
    g_free(text);
    g_object_unref(value);
  } else {
    report["error"] = error != nullptr ? error->message : "no value";
    g_clear_error(&error);
  }
  print("page", report);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer script) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_evaluate_javascript(view, static_cast<const char*>(script), -1, nullptr, nullptr, nullptr,
                                      on_script_done, nullptr);
}

double seconds_from(const char* name, double fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtod(text, nullptr) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* network = std::getenv("ORDAVIN_UI_PROBE_SWITCHED_NETWORK")) install_switched_network(network);
  log::set_sink([](log::Level level, std::string_view target, std::string_view message) {
    print("log", {{"level", log::level_name(level)}, {"target", target}, {"message", message}});
  });
  gtk::HarnessSetup setup;
  setup.program_name = "ordavin-ui-probe";
  setup.load_times.stall_seconds = seconds_from("ORDAVIN_UI_PROBE_STALL_SECONDS", setup.load_times.stall_seconds);
  setup.load_times.first_retry_seconds =
      seconds_from("ORDAVIN_UI_PROBE_RETRY_SECONDS", setup.load_times.first_retry_seconds);
  setup.on_windows_created = [](gtk::GtkHost& app) {
    // Bars and lists appear at once where they will stay: a snapshot never names the place a
    // button passes through while it slides in.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    // The display has no camera or microphone: WebKit's stand-ins serve the media requests.
    for (const auto& webview : app.webviews()) {
      if (auto* view = static_cast<gtk::GtkHostWebview*>(webview.get())->view()) {
        webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(view), TRUE);
        if (const char* script = std::getenv("ORDAVIN_UI_PROBE_PAGE_SCRIPT")) {
          g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), g_strdup(script));
        }
      }
    }
    g_timeout_add(100, gtk::callback<on_tick>(), new std::string());
  };
  return gtk::harness_main(argc, argv, setup);
}
