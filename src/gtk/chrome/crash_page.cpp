/*
 * Keeps a web view usable after the process showing its page has ended. WebKit's termination and
 * load signals are translated into events for host::CrashRecovery, which decides what happens next
 * and answers with a step. `run` carries that step out on the view: a log line, a bar, the crash
 * page or a load. The bar's button feeds a reload request back into the same machine. All of this
 * shares one Recovery object attached to the web view.
 */
#include "gtk/chrome/crash_page.hpp"

#include <string_view>

#include "bridge/script_template.hpp"
#include "gtk/protocol/callbacks.hpp"
#include "gtk/ui/view_frame.hpp"
#include "host/crash_recovery.hpp"
#include "support/log.hpp"
#include "support/text.hpp"

namespace ordavin::gtk::js {
// The template of the crash page; crash_page_html fills its `what`, `next` and `target`.
extern const std::string_view kCrashPage;
}

namespace ordavin::gtk {
namespace {

constexpr std::string_view kLogTarget = "ordavin::host::webview";
constexpr const char* kRecoveryKey = "ordavin-crash-recovery";

// The state of one web view, handed to the signal handlers as their data pointer. The policy lives
// in `machine`; the rest is what `run` needs to act on its answers.
struct Recovery {
  Recovery(WebKitWebView* web_view, const std::string& label, const std::string& start_url)
      : view(web_view), machine(label, start_url) {}
  WebKitWebView* view;
  host::CrashRecovery machine;
  GtkWidget* bar = nullptr;  // the bar shown when even the crash page did not survive
  // Declared last so that it is destroyed first, while the fields the handlers use still exist.
  Connections connections;
};

// The page's texts are fixed sentences of ours; the one address in it is a script value.
Result<std::string> crash_page_html(const host::RecoveryStep::CrashPage& page) {
  // An end other than MemoryLimit reads as an unexpected stop, and `reloading` chooses between
  // announcing a reload and asking the user for one. The address passes through utf8_lossy because
  // it may hold bytes that are not valid UTF-8.
  return bridge::ScriptTemplate::html_page(js::kCrashPage)
      .raw("what", page.why == host::ProcessEnd::MemoryLimit
                       ? "It used more memory than it may, and the process showing it was stopped."
                       : "The process showing it stopped unexpectedly.")
      .raw("next", page.reloading ? "Reloading it now…"
                                  : "It stopped again soon after it was reloaded. Reload it to try again.")
      .value("target", utf8_lossy(page.target))
      .render();
}

// Declared ahead because `run` calls it while the bar's own response handler calls `run`.
void show_bar(Recovery& recovery);

void run(Recovery& recovery, const host::RecoveryStep& step) {
  if (step.warning) log::warn(kLogTarget, *step.warning);
  // Destroying the bar fires on_bar_destroyed, which clears the pointer. Removal has to precede
  // showing, since show_bar does nothing while a bar exists.
  if (step.remove_bar && recovery.bar != nullptr) gtk_widget_destroy(recovery.bar);
  if (step.show_bar) show_bar(recovery);
  if (step.crash_page) {
    const auto html = crash_page_html(*step.crash_page);
    if (html) {
      // The HTML is loaded under the address of the page that failed, so the view keeps naming
      // that page rather than the crash page.
      webkit_web_view_load_alternate_html(recovery.view, html->c_str(), step.crash_page->target.c_str(), nullptr);
    } else {
      // A template failure is just logged; a load asked for by the same step still follows.
      log::error(kLogTarget, "cannot fill the crash page: " + html.message());
    }
  }
  if (step.load) webkit_web_view_load_uri(recovery.view, step.load->c_str());
}

// The response id is not examined, as Reload is the one button the bar has.
void on_bar_response(GtkInfoBar*, gint, Recovery* recovery) { run(*recovery, recovery->machine.reload_requested()); }

// Covers removal by `run` as well as destruction along with the surrounding widgets, so `bar` does
// not dangle and a later step can build a new one.
void on_bar_destroyed(GtkWidget*, Recovery* recovery) { recovery->bar = nullptr; }

// The crash page itself did not survive: a bar of the window's own says so.
void show_bar(Recovery& recovery) {
  if (recovery.bar != nullptr) return;
  // Without a place above the view there is nowhere to put the bar, and the step goes on without
  // it.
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

// Reasons not listed count as crashes. A stop requested through the API stays distinct, so the
// machine can tell it from a failure.
host::ProcessEnd process_end(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return host::ProcessEnd::MemoryLimit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return host::ProcessEnd::ByHost;
    default:
      return host::ProcessEnd::Crashed;
  }
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, Recovery* state) {
  auto& recovery = *state;
  // The address is null when nothing has been loaded; it becomes an empty string because a
  // std::string cannot be built from null.
  const char* uri = webkit_web_view_get_uri(view);
  run(recovery, recovery.machine.process_ended(process_end(reason), uri != nullptr ? uri : "",
                                               host::CrashRecovery::Clock::now()));
}

// Loads that `run` starts, the crash page's included, also pass through here, so the machine sees
// them as well as the page's own. Redirects fall to the default and are ignored.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, Recovery* state) {
  auto& recovery = *state;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      run(recovery, recovery.machine.load_started());
      break;
    case WEBKIT_LOAD_COMMITTED:
      run(recovery, recovery.machine.load_committed());
      break;
    case WEBKIT_LOAD_FINISHED:
      run(recovery, recovery.machine.load_finished());
      break;
    default:
      break;
  }
}

}  // namespace

void recover_from_crashes(WebKitWebView* view, const std::string& label, const std::string& start_url) {
  // The state is attached before the signals are connected, because the handlers take the returned
  // pointer as their data.
  auto* recovery = attach(view, kRecoveryKey, std::make_unique<Recovery>(view, label, start_url));
  recovery->connections.add<on_terminated>(view, "web-process-terminated", recovery);
  recovery->connections.add<on_load_changed>(view, "load-changed", recovery);
}

}  // namespace ordavin::gtk
