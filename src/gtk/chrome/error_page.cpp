#include "gtk/chrome/error_page.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include <gio/gio.h>

#include "bridge/script_template.hpp"
#include "gtk/protocol/callbacks.hpp"
#include "gtk/protocol/glib_handles.hpp"
#include "support/log.hpp"
#include "support/text.hpp"

namespace ordavin::gtk::js {
extern const std::string_view kErrorPage;
}

namespace ordavin::gtk {
namespace {

constexpr std::string_view kLogTarget = "ordavin::host::webview";
constexpr const char* kStateKey = "ordavin-error-pages";
// Network changes come in bursts (an interface, then its address, then its route).
constexpr guint kNetworkSettleMs = 1000;

enum class Reason {
  NoNetwork,
  HostNotFound,
  Refused,
  TimedOut,
  NotAnswering,
  Certificate,
  SecureConnection,
  Interrupted,
  Other,
};

struct Failure {
  Reason reason = Reason::Other;
  std::string detail;                // the error's own words, for the curious
  GTlsCertificateFlags tls_flags{};  // what is wrong with the certificate
};

struct ErrorPages {
  WebKitWebView* view = nullptr;
  std::string label;
  LoadTimes times;
  bool error_page_next = false;  // the next load to start is the error page
  bool error_page_loading = false;
  bool error_page_shown = false;
  bool provisional = false;      // a load of a page has started and nothing of it has arrived
  bool stalled = false;          // it was given up for making no progress
  int failures = 0;              // in a row, since a page last arrived
  bool retry_by_timer = true;
  guint stall_source = 0;
  guint retry_source = 0;
  Connections connections;

  ~ErrorPages() {
    if (stall_source != 0) g_source_remove(stall_source);
    if (retry_source != 0) g_source_remove(retry_source);
  }
};

// Text of ours or of the failure (the address, the error's words) as HTML text.
std::string html_text(std::string_view text) {
  const std::string valid = utf8_lossy(text);
  GCharHandle escaped(g_markup_escape_text(valid.data(), static_cast<gssize>(valid.size())));
  return escaped.get();
}

// The host the user knows the address by; the whole address where it has none.
std::string host_of(const std::string& uri) {
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  std::string host = parsed != nullptr && g_uri_get_host(parsed) != nullptr ? g_uri_get_host(parsed) : uri;
  if (parsed != nullptr) g_uri_unref(parsed);
  return host;
}

bool network_available() { return g_network_monitor_get_network_available(g_network_monitor_get_default()) != FALSE; }

Failure classify(const GError* error) {
  Failure failure;
  failure.detail = error != nullptr && error->message != nullptr ? error->message : "";
  if (error == nullptr) return failure;
  const bool offline = !network_available();
  if (error->domain == G_RESOLVER_ERROR) {
    failure.reason = offline ? Reason::NoNetwork : Reason::HostNotFound;
  } else if (error->domain == G_TLS_ERROR) {
    failure.reason = g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE) ? Reason::Certificate
                                                                                      : Reason::SecureConnection;
  } else if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
        failure.reason = Reason::Refused;
        break;
      case G_IO_ERROR_TIMED_OUT:
        failure.reason = offline ? Reason::NoNetwork : Reason::TimedOut;
        break;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
        failure.reason = Reason::NoNetwork;
        break;
      case G_IO_ERROR_HOST_UNREACHABLE:
        failure.reason = offline ? Reason::NoNetwork : Reason::Other;
        break;
      case G_IO_ERROR_CONNECTION_CLOSED:
      case G_IO_ERROR_PARTIAL_INPUT:
        failure.reason = Reason::Interrupted;
        break;
      default:
        failure.reason = Reason::Other;
        break;
    }
  } else {
    // The network library's own errors (a connection that ended before the answer), and
    // WebKit's when its network process ended with the load in flight.
    const char* domain = g_quark_to_string(error->domain);
    const std::string_view name = domain != nullptr ? domain : "";
    if (name.find("soup") != std::string_view::npos || name.find("WebKit") != std::string_view::npos) {
      failure.reason = Reason::Interrupted;
    }
  }
  return failure;
}

// Every problem the certificate has, in words.
std::string certificate_problem(GTlsCertificateFlags flags) {
  static constexpr std::pair<GTlsCertificateFlags, const char*> kProblems[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, "is not signed by an authority this computer trusts"},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, "is made out for a different site"},
      {G_TLS_CERTIFICATE_EXPIRED, "has expired"},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, "is not valid yet"},
      {G_TLS_CERTIFICATE_REVOKED, "has been revoked"},
      {G_TLS_CERTIFICATE_INSECURE, "uses an insecure algorithm"},
  };
  std::vector<const char*> found;
  for (const auto& [flag, words] : kProblems) {
    if ((flags & flag) != 0) found.push_back(words);
  }
  if (found.empty()) return "its certificate is not valid";
  std::string text = "its certificate";
  for (std::size_t i = 0; i < found.size(); ++i) {
    text += i == 0 ? " " : (i + 1 == found.size() ? " and " : ", ");
    text += found[i];
  }
  return text;
}

struct Words {
  std::string title;
  std::string reason;
  std::string log;
};

Words words_for(const Failure& failure, const std::string& host, const LoadTimes& times) {
  switch (failure.reason) {
    case Reason::NoNetwork:
      return {"No network connection", "This computer is not connected to a network, so " + host + " cannot be reached.",
              "no network"};
    case Reason::HostNotFound:
      return {"Server not found",
              "The address " + host + " could not be found. It may be mistyped, or the network's name service may "
                                      "be out of reach.",
              "host not found"};
    case Reason::Refused:
      return {"Connection refused", host + " refused the connection. The service may be down or restarting.",
              "connection refused"};
    case Reason::TimedOut:
      return {"The connection timed out", host + " took too long to respond.", "timed out"};
    case Reason::NotAnswering: {
      const long seconds = std::lround(times.stall_seconds);
      return {"The service is not answering",
              host + " accepted the connection but has sent no answer for " + std::to_string(seconds) +
                  (seconds == 1 ? " second." : " seconds."),
              "no answer for " + std::to_string(seconds) + " s"};
    }
    case Reason::Certificate:
      return {"The connection is not secure",
              "The identity of " + host + " cannot be verified: " + certificate_problem(failure.tls_flags) +
                  ". The page is not opened, since someone may be posing as this site.",
              "certificate problem (" + certificate_problem(failure.tls_flags) + ")"};
    case Reason::SecureConnection:
      return {"A secure connection could not be made", "A secure connection to " + host + " could not be set up.",
              "secure connection failed"};
    case Reason::Interrupted:
      return {"The connection was interrupted", "The connection to " + host + " ended before the page arrived.",
              "connection interrupted"};
    case Reason::Other:
      break;
  }
  return {"This page could not be loaded", host + " could not be loaded.", "failed"};
}

double retry_delay(const ErrorPages& pages) {
  const double grown = pages.times.first_retry_seconds * std::pow(2.0, std::max(0, pages.failures - 1));
  return std::min(grown, std::max(pages.times.first_retry_seconds, pages.times.longest_retry_seconds));
}

void cancel(guint& source) {
  if (source != 0) g_source_remove(source);
  source = 0;
}

void retry(ErrorPages& pages) {
  cancel(pages.retry_source);
  if (!pages.error_page_shown) return;
  // A reload of the error page loads the address it stands in for, in place of its history entry.
  webkit_web_view_reload(pages.view);
}

gboolean on_retry_time(ErrorPages* pages) {
  pages->retry_source = 0;
  retry(*pages);
  return G_SOURCE_REMOVE;
}

void schedule_retry(ErrorPages& pages, double seconds) {
  cancel(pages.retry_source);
  pages.retry_source =
      g_timeout_add(static_cast<guint>(std::max(0.0, seconds) * 1000), callback<on_retry_time>(), &pages);
}

void show_error_page(ErrorPages& pages, const std::string& uri, const Failure& failure) {
  cancel(pages.stall_source);
  ++pages.failures;
  const std::string host = host_of(uri);
  const Words words = words_for(failure, host, pages.times);
  // A certificate that fails now will fail again: only a change of network (another network, a
  // login page out of the way) is worth a try by itself.
  pages.retry_by_timer = failure.reason != Reason::Certificate;
  const long retry_in = pages.retry_by_timer ? std::lround(retry_delay(pages)) : -1;
  log::warn(kLogTarget, "the page " + uri + " of web view `" + pages.label + "` could not be loaded: " + words.log +
                            (failure.detail.empty() ? "" : " (" + failure.detail + ")") + "; the error page is shown");

  const std::string next = retry_in > 0 ? "It tries again by itself in " + std::to_string(retry_in) +
                                              " s, and as soon as the network comes back."
                                        : "Check the computer's date and time and the network it is on, then retry.";
  // The sentences go in as escaped HTML text, so that they show without the page's script; the
  // address the Retry button loads is a script value.
  auto page = bridge::ScriptTemplate::html_page(js::kErrorPage)
                  .raw("title", html_text(words.title))
                  .raw("reason", html_text(words.reason))
                  .raw("address", html_text(uri))
                  .raw("detail", html_text(failure.detail.empty() ? "" : "Details: " + failure.detail))
                  .raw("next", html_text(next))
                  .value("target", utf8_lossy(uri))
                  .value("retry_in", retry_in)
                  .render();
  if (!page) {
    log::error(kLogTarget, "cannot fill the error page: " + page.message());
    return;
  }
  pages.error_page_next = true;
  // No base address: the page gets an opaque origin, not the failed site's. The failed address
  // is what the page stands in for, which a reload loads again.
  webkit_web_view_load_alternate_html(pages.view, page->c_str(), uri.c_str(), nullptr);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, ErrorPages* data) {
  auto& pages = *data;
  pages.provisional = false;
  cancel(pages.stall_source);
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    if (!pages.stalled) return FALSE;
    // Given up for making no progress (the stop ends the load as cancelled).
    pages.stalled = false;
    show_error_page(pages, uri != nullptr ? uri : "", Failure{Reason::NotAnswering, {}, {}});
    return TRUE;
  }
  pages.stalled = false;
  // Navigations that became downloads or that the host turned away are not failures to show.
  if (error != nullptr && (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR)) return FALSE;
  show_error_page(pages, uri != nullptr ? uri : "", classify(error));
  return TRUE;
}

gboolean on_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags flags, ErrorPages* data) {
  auto& pages = *data;
  pages.provisional = false;
  pages.stalled = false;
  cancel(pages.stall_source);
  Failure failure{Reason::Certificate, {}, flags};
  show_error_page(pages, uri != nullptr ? uri : "", failure);
  return TRUE;  // handled: no exception is ever made for the certificate
}

gboolean on_stalled(ErrorPages* pages) {
  pages->stall_source = 0;
  if (!pages->provisional) return G_SOURCE_REMOVE;
  pages->stalled = true;
  webkit_web_view_stop_loading(pages->view);
  return G_SOURCE_REMOVE;
}

void arm_stall_timer(ErrorPages& pages) {
  cancel(pages.stall_source);
  if (!pages.provisional) return;
  pages.stall_source = g_timeout_add(static_cast<guint>(std::max(0.0, pages.times.stall_seconds) * 1000),
                                     callback<on_stalled>(), &pages);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, ErrorPages* data) {
  auto& pages = *data;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      cancel(pages.retry_source);
      pages.error_page_shown = false;
      pages.error_page_loading = pages.error_page_next;
      pages.error_page_next = false;
      pages.provisional = !pages.error_page_loading;
      pages.stalled = false;
      arm_stall_timer(pages);
      break;
    case WEBKIT_LOAD_REDIRECTED:
      arm_stall_timer(pages);
      break;
    case WEBKIT_LOAD_COMMITTED:
      pages.provisional = false;
      cancel(pages.stall_source);
      if (pages.error_page_loading) {
        pages.error_page_loading = false;
        pages.error_page_shown = true;
        if (pages.retry_by_timer) schedule_retry(pages, retry_delay(pages));
      } else {
        pages.failures = 0;
      }
      break;
    case WEBKIT_LOAD_FINISHED:
      break;
  }
}

void on_progress(WebKitWebView*, GParamSpec*, ErrorPages* data) {
  // Anything arriving for the load counts as progress: the time without any starts again.
  auto& pages = *data;
  if (pages.provisional && pages.stall_source != 0) arm_stall_timer(pages);
}

void on_network_changed(GNetworkMonitor*, gboolean available, ErrorPages* data) {
  auto& pages = *data;
  if (!available || !pages.error_page_shown) return;
  log::debug(kLogTarget, "the network is back: web view `" + pages.label + "` tries its page again in " +
                             std::to_string(kNetworkSettleMs) + " ms");
  schedule_retry(pages, kNetworkSettleMs / 1000.0);
}

// ---- the progress line ------------------------------------------------------------------------

void on_load_state(WebKitWebView* view, GParamSpec*, GtkWidget* bar) {
  const double fraction = webkit_web_view_get_estimated_load_progress(view);
  const bool loading = webkit_web_view_is_loading(view) != FALSE;
  auto* pages = attached<ErrorPages>(view, kStateKey);
  // The host's own error page arrives at once and is not a load the user waits for.
  const bool own_page = pages != nullptr && (pages->error_page_loading || pages->error_page_next);
  if (loading && !own_page) {
    // A load that has only just started shows a sliver, so that the line is seen at all.
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), std::max(fraction, 0.05));
    gtk_widget_show(bar);
  } else {
    gtk_widget_hide(bar);
  }
}

}  // namespace

void show_error_pages(WebKitWebView* view, const std::string& label, const LoadTimes& times) {
  auto* pages = attach(view, kStateKey, std::make_unique<ErrorPages>());
  pages->view = view;
  pages->label = label;
  pages->times = times;
  pages->connections.add<on_load_failed>(view, "load-failed", pages);
  pages->connections.add<on_tls_errors>(view, "load-failed-with-tls-errors", pages);
  pages->connections.add<on_load_changed>(view, "load-changed", pages);
  pages->connections.add<on_progress>(view, "notify::estimated-load-progress", pages);
  pages->connections.add<on_network_changed>(g_network_monitor_get_default(), "network-changed", pages);
}

GtkWidget* with_load_progress(WebKitWebView* view, GtkWidget* content) {
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), content);
  GtkWidget* bar = gtk_progress_bar_new();
  // The desktop's thin line along the top edge, over the page rather than pushing it down.
  GtkStyleContext* style = gtk_widget_get_style_context(bar);
  gtk_style_context_add_class(style, "osd");
  static GtkCssProvider* const line = [] {
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider,
                                    "progressbar.osd trough { min-height: 3px; background: transparent; border: none; }"
                                    "progressbar.osd progress { min-height: 3px; border-radius: 0; }",
                                    -1, nullptr);
    return provider;
  }();
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(line), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_widget_set_halign(bar, GTK_ALIGN_FILL);
  gtk_widget_set_valign(bar, GTK_ALIGN_START);
  gtk_widget_set_no_show_all(bar, TRUE);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), bar);
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), bar, TRUE);
  connect_object<on_load_state>(view, "notify::estimated-load-progress", bar);
  connect_object<on_load_state>(view, "notify::is-loading", bar);
  return overlay;
}

}  // namespace ordavin::gtk
