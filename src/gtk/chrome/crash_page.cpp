#include "gtk/chrome/crash_page.hpp"

#include <string_view>

#include "bridge/js_value.hpp"
#include "gtk/protocol/callbacks.hpp"
#include "gtk/ui/view_frame.hpp"
#include "support/log.hpp"

namespace ordavin::gtk::js {
extern const std::string_view kCrashPage;
}

namespace ordavin::gtk {
namespace {

constexpr std::string_view kLogTarget = "ordavin::host::webview";
constexpr const char* kRecoveryKey = "ordavin-crash-recovery";
// A crash this soon after an automatic reload is a crash loop: no further automatic reload.
constexpr gint64 kLoopWindow = 10 * G_USEC_PER_SEC;

// What the web view shows, as far as recovering from crashes goes.
enum class Shown {
  Page,              // a page of its own
  CrashPageLoading,  // the crash page is on its way
  CrashPage,         // the crash page is shown
  LeavingCrashPage,  // a load away from the crash page has started
};

struct Recovery {
  WebKitWebView* view = nullptr;
  std::string label;
  std::string start_url;
  std::string crashed_uri;  // the page the crash page stands in for
  Shown shown = Shown::Page;
  bool reload_when_shown = false;
  gint64 last_auto_reload = 0;
  GtkWidget* bar = nullptr;  // the bar shown when even the crash page did not survive
  Connections connections;
};

std::string fill(std::string page, std::string_view marker, std::string_view text) {
  if (std::size_t at = page.find(marker); at != std::string::npos) page.replace(at, marker.size(), text);
  return page;
}

// A string literal that is safe in a script element too: no "<" can end the element.
std::string script_element_literal(std::string_view text) {
  std::string literal = bridge::json_string_literal(text);
  std::string out;
  for (char c : literal) out += c == '<' ? std::string("\\u003c") : std::string(1, c);
  return out;
}

// The page's texts are fixed sentences of ours; the one address in it is a script literal.
std::string crash_page_html(WebKitWebProcessTerminationReason reason, bool reloading, const std::string& target) {
  std::string page(js::kCrashPage);
  page = fill(std::move(page), "{{TARGET}}", script_element_literal(target));
  page = fill(std::move(page), "{{WHAT}}",
              reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                  ? "It used more memory than it may, and the process showing it was stopped."
                  : "The process showing it stopped unexpectedly.");
  page = fill(std::move(page), "{{NEXT}}",
              reloading ? "Reloading it now…"
                        : "It stopped again soon after it was reloaded. Reload it to try again.");
  return page;
}

void reload(Recovery& recovery) {
  if (recovery.bar != nullptr) gtk_widget_destroy(recovery.bar);
  webkit_web_view_load_uri(recovery.view, recovery.crashed_uri.c_str());
}

void on_bar_response(GtkInfoBar*, gint, Recovery* recovery) { reload(*recovery); }

void on_bar_destroyed(GtkWidget*, Recovery* recovery) { recovery->bar = nullptr; }

// The crash page itself did not survive: a bar of the window's own says so.
void show_bar(Recovery& recovery) {
  if (recovery.bar != nullptr) return;
  GtkBox* top = view_frame_top(recovery.view);
  if (top == nullptr) return;
  GtkWidget* bar = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_ERROR);
  GtkWidget* label = gtk_label_new("This page cannot be shown: the process showing it keeps stopping.");
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
  gtk_info_bar_add_button(GTK_INFO_BAR(bar), "_Reload", GTK_RESPONSE_ACCEPT);
  recovery.connections.add<on_bar_response>(bar, "response", &recovery);
  recovery.connections.add<on_bar_destroyed>(bar, "destroy", &recovery);
  gtk_box_pack_start(top, bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
  recovery.bar = bar;
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, Recovery* state) {
  auto& recovery = *state;
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const char* what = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit" : "crashed";

  if (recovery.shown == Shown::CrashPageLoading || recovery.shown == Shown::CrashPage) {
    log::warn(kLogTarget, "the web process of web view `" + recovery.label + "` " + what +
                              " again while the crash page was shown; nothing more is loaded until the user reloads");
    recovery.reload_when_shown = false;
    show_bar(recovery);
    return;
  }

  const char* uri = webkit_web_view_get_uri(view);
  recovery.crashed_uri = uri != nullptr && *uri != '\0' ? uri : recovery.start_url;
  const gint64 now = g_get_monotonic_time();
  const bool looping = recovery.last_auto_reload != 0 && now - recovery.last_auto_reload < kLoopWindow;
  log::warn(kLogTarget, "the web process of web view `" + recovery.label + "` " + what + " showing " +
                            recovery.crashed_uri +
                            (looping ? "; it did so soon after the last reload, so the crash page stays"
                                     : "; the crash page is shown and the page reloaded"));
  recovery.reload_when_shown = !looping;
  if (!looping) recovery.last_auto_reload = now;
  recovery.shown = Shown::CrashPageLoading;
  const std::string html = crash_page_html(reason, !looping, recovery.crashed_uri);
  webkit_web_view_load_alternate_html(view, html.c_str(), recovery.crashed_uri.c_str(), nullptr);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, Recovery* state) {
  auto& recovery = *state;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      if (recovery.shown == Shown::CrashPage) recovery.shown = Shown::LeavingCrashPage;
      break;
    case WEBKIT_LOAD_COMMITTED:
      recovery.shown = recovery.shown == Shown::CrashPageLoading ? Shown::CrashPage : Shown::Page;
      if (recovery.shown == Shown::Page && recovery.bar != nullptr) gtk_widget_destroy(recovery.bar);
      break;
    case WEBKIT_LOAD_FINISHED:
      if (recovery.shown == Shown::CrashPage && recovery.reload_when_shown) {
        recovery.reload_when_shown = false;
        reload(recovery);
      }
      break;
    default:
      break;
  }
}

}  // namespace

void recover_from_crashes(WebKitWebView* view, const std::string& label, const std::string& start_url) {
  auto* recovery = attach(view, kRecoveryKey, std::make_unique<Recovery>());
  recovery->view = view;
  recovery->label = label;
  recovery->start_url = start_url;
  recovery->connections.add<on_terminated>(view, "web-process-terminated", recovery);
  recovery->connections.add<on_load_changed>(view, "load-changed", recovery);
}

}  // namespace ordavin::gtk
