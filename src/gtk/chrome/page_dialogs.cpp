#include "gtk/chrome/page_dialogs.hpp"

#include <chrono>
#include <memory>
#include <string>

#include "gtk/protocol/callbacks.hpp"
#include "host/local_origin.hpp"
#include "host/print_throttle.hpp"
#include "support/log.hpp"

namespace ordavin::gtk {
namespace {

constexpr std::string_view kLogTarget = "ordavin::host::dialogs";
constexpr const char* kGuardedKey = "ordavin-close-through-dialogs";
constexpr const char* kClosingKey = "ordavin-closing-through-dialogs";
constexpr const char* kViewKey = "ordavin-page-dialogs";
// How long the user's own input (a click or a key in the page) stands behind a print request.
constexpr auto kInputLasts = std::chrono::seconds(5);
constexpr guint kRetryMs = 20;

using Clock = host::PrintThrottle::Clock;

bool closing(GtkWidget* widget) {
  GtkWidget* top = widget != nullptr ? gtk_widget_get_toplevel(widget) : nullptr;
  return top != nullptr && GTK_IS_WINDOW(top) && g_object_get_data(G_OBJECT(top), kClosingKey) != nullptr;
}

// Whether `dialog` belongs to `window`: it stands over it, directly or over one of its dialogs.
bool belongs_to(GtkWindow* dialog, GtkWindow* window) {
  for (GtkWindow* parent = gtk_window_get_transient_for(dialog); parent != nullptr;
       parent = gtk_window_get_transient_for(parent)) {
    if (parent == window) return true;
  }
  return false;
}

// Answers every dialog of the window as its Cancel button would; one that has none is closed.
void cancel_dialogs(GtkWindow* window) {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) g_object_ref(item->data);
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    auto* dialog = GTK_WINDOW(item->data);
    if (dialog == window || !gtk_widget_get_visible(GTK_WIDGET(dialog)) || !belongs_to(dialog, window)) continue;
    if (GTK_IS_DIALOG(dialog)) {
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    } else {
      gtk_window_close(dialog);
    }
  }
  g_list_free_full(toplevels, g_object_unref);
}

// The close request again, once every dialog's own loop has returned (a dialog that runs one,
// as the print dialog does, is still on the stack of the page's request until then). It goes to
// the window as GTK hands a close request over, without the grab check that dropped it.
gboolean close_again(GtkWindow* window) {
  if (gtk_widget_in_destruction(GTK_WIDGET(window)) || gtk_widget_get_window(GTK_WIDGET(window)) == nullptr) {
    return G_SOURCE_REMOVE;  // closed some other way meanwhile
  }
  if (g_main_depth() > 1) {
    cancel_dialogs(window);  // one that has not gone yet, or one that came since
    return G_SOURCE_CONTINUE;
  }
  g_object_set_data(G_OBJECT(window), kClosingKey, nullptr);
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
  event->any.send_event = TRUE;
  gboolean held = FALSE;
  g_signal_emit_by_name(window, "delete-event", event, &held);
  gdk_event_free(event);
  if (!held) gtk_widget_destroy(GTK_WIDGET(window));
  return G_SOURCE_REMOVE;
}

void close_through(GtkWindow* window) {
  cancel_dialogs(window);
  if (g_object_get_data(G_OBJECT(window), kClosingKey) != nullptr) return;  // already on its way
  g_object_set_data(G_OBJECT(window), kClosingKey, GINT_TO_POINTER(1));
  g_timeout_add_full(G_PRIORITY_DEFAULT, kRetryMs, callback<close_again>(), g_object_ref(window), g_object_unref);
}

// Every event of the display passes here before GTK's own handling.
void on_display_event(GdkEvent* event, void*) {
  if (event->type == GDK_DELETE && event->any.window != nullptr) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(event->any.window, &owner);
    if (owner != nullptr && GTK_IS_WINDOW(owner) && g_object_get_data(G_OBJECT(owner), kGuardedKey) != nullptr) {
      auto* window = GTK_WINDOW(owner);
      GtkWidget* grab = gtk_window_group_get_current_grab(gtk_window_get_group(window));
      // GTK would drop this one: a modal dialog of the window holds the grab.
      if (grab != nullptr && gtk_widget_get_toplevel(grab) != GTK_WIDGET(window)) {
        close_through(window);
        return;
      }
    }
  }
  gtk_main_do_event(event);
}

// ---- the page's dialogs ------------------------------------------------------------------------

struct ViewDialogs {
  host::PrintThrottle throttle;
  // A dialog shown for the page's request is up (WebKit runs it in a loop of its own).
  bool showing = false;
  Clock::time_point last_input{};
  bool input_unused = false;
};

ViewDialogs* dialogs_of(WebKitWebView* view) { return attached<ViewDialogs>(view, kViewKey); }

// The dialog is dismissed once the loop it runs in has returned: a timer that fires outside any
// nested loop again.
void dismissed(ViewDialogs& dialogs) {
  if (!dialogs.showing) return;
  dialogs.showing = false;
  dialogs.throttle.dismissed(Clock::now());
}

gboolean watch_dismissal(WebKitWebView* view) {
  if (g_main_depth() > 1) return G_SOURCE_CONTINUE;
  if (auto* dialogs = dialogs_of(view)) dismissed(*dialogs);
  return G_SOURCE_REMOVE;
}

gboolean on_input(GtkWidget* widget, GdkEvent* event) {
  switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_PRESS:
    case GDK_KEY_PRESS:
    case GDK_TOUCH_BEGIN:
      if (auto* dialogs = dialogs_of(WEBKIT_WEB_VIEW(widget))) {
        dialogs->last_input = Clock::now();
        dialogs->input_unused = true;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

std::string origin_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return host::window_origin(uri != nullptr ? uri : "", false);
}

gboolean on_print(WebKitWebView* view, WebKitPrintOperation*) {
  auto* dialogs = dialogs_of(view);
  if (dialogs == nullptr) return FALSE;
  if (closing(GTK_WIDGET(view))) return TRUE;  // the window is on its way out
  // Asked outside any dialog's loop: the last dialog is gone, whether or not the timer saw it.
  if (g_main_depth() <= 1) dismissed(*dialogs);
  const auto now = Clock::now();
  // The user's input stands behind one request only.
  const bool input = dialogs->input_unused && now - dialogs->last_input <= kInputLasts;
  if (input) dialogs->input_unused = false;
  const auto decision = dialogs->throttle.request(now, input);
  if (!decision.show) {
    if (decision.first_refusal) {
      guarded("logging a refused print dialog", [&] {
        const auto wait = std::chrono::duration_cast<std::chrono::seconds>(decision.wait).count();
        log::warn(kLogTarget, "print dialog suppressed: " + origin_of(view) +
                                  " asked for it again without the user's input after " +
                                  std::to_string(decision.shown) +
                                  " dialogs in quick succession; the next is shown no sooner than " +
                                  std::to_string(wait) + " s after the last was dismissed");
      });
    }
    return TRUE;
  }
  dialogs->showing = true;
  g_timeout_add_full(G_PRIORITY_DEFAULT, kRetryMs, callback<watch_dismissal>(), g_object_ref(view), g_object_unref);
  return FALSE;  // WebKit's own dialog, for the frame that asked
}

gboolean on_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request) {
  if (!closing(GTK_WIDGET(view))) return FALSE;  // WebKit's own chooser
  webkit_file_chooser_request_cancel(request);
  return TRUE;
}

}  // namespace

void close_through_dialogs(GtkWindow* window) {
  static bool installed = false;
  if (!installed) {
    installed = true;
    gdk_event_handler_set(callback<on_display_event>(), nullptr, nullptr);
  }
  g_object_set_data(G_OBJECT(window), kGuardedKey, GINT_TO_POINTER(1));
}

void attach_page_dialogs(WebKitWebView* view) {
  attach(view, kViewKey, std::make_unique<ViewDialogs>());
  connect<on_input>(view, "event");
  connect<on_print>(view, "print");
  connect<on_file_chooser>(view, "run-file-chooser");
}

}  // namespace ordavin::gtk
