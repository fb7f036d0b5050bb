#include "gtk/chrome/downloads/downloads.hpp"

#include <libsoup/soup.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include "access/url.hpp"
#include "host/download_names.hpp"
#include "gtk/chrome/downloads/download_bar.hpp"
#include "gtk/chrome/downloads/download_files.hpp"
#include "gtk/chrome/downloads/download_item.hpp"
#include "gtk/chrome/downloads/download_open.hpp"
#include "gtk/chrome/downloads/download_question.hpp"
#include "gtk/protocol/callbacks.hpp"
#include "gtk/protocol/glib_handles.hpp"
#include "support/log.hpp"
#include "support/text.hpp"

namespace ordavin::gtk {
namespace {

constexpr std::string_view kLogTarget = kDownloadsLog;
constexpr gint64 kProgressInterval = G_USEC_PER_SEC / 10;
constexpr const char* kItemKey = "ordavin-download-item";

std::string system_error(int code) { return g_strerror(code); }

std::string size_text(guint64 bytes) { return GCharHandle(g_format_size(bytes)).get(); }

}  // namespace

void remove_partial(Item& item) {
  if (!item.partial.empty() && unlink(item.partial.c_str()) != 0) {
    const int code = errno;
    if (code != ENOENT) {
      log::warn(kLogTarget, "cannot remove the partial download " + item.partial + ": " + system_error(code));
    }
  }
  item.partial.clear();
}

namespace {

// ---- the download's signals -------------------------------------------------------------------

void fail(const ItemPtr& item, std::string failure) {
  item->failure = std::move(failure);
  item->failing = true;
  log::warn(kLogTarget, "download failed: " + item->failure);
  webkit_download_cancel(item->download.get());
}

void choose_destination(const ItemPtr& item, const char* suggested) {
  item->name = host::download_file_name(suggested != nullptr ? suggested : "");
  item->folder = download_folder();
  auto partial = create_partial(item->folder, item->name);
  if (!partial) {
    fail(item, partial.message());
    return;
  }
  item->partial = *partial;
  item->state = State::Running;
  // The partial file is ours (just created), so WebKit may write over it; nothing else.
  webkit_download_set_allow_overwrite(item->download.get(), TRUE);
  webkit_download_set_destination(item->download.get(), file_uri(item->partial).c_str());
  show_state(item);
}

gboolean on_decide_destination(WebKitDownload*, gchar* suggested, ItemPtr* held) {
  const ItemPtr& item = *held;
  if (item->state == State::Waiting) {
    // Held (no destination, so nothing is written) until the user answers.
    item->suggested = suggested != nullptr ? suggested : "";
    return TRUE;
  }
  if (item->state != State::Starting) return TRUE;  // cancelled with its row already
  choose_destination(item, suggested);
  return TRUE;
}

void on_received_data(WebKitDownload*, guint64, ItemPtr* held) {
  const ItemPtr& item = *held;
  const gint64 now = g_get_monotonic_time();
  if (now - item->last_progress < kProgressInterval) return;
  item->last_progress = now;
  show_progress(*item);
}

void on_failed(WebKitDownload*, GError* error, ItemPtr* held) {
  const ItemPtr& item = *held;
  if (item->state == State::Cancelled) return;  // its row went; already cleaned up
  if (item->state == State::Waiting) {
    // Gone before the answer: nothing to show or clean up.
    item->state = State::Failed;
    return;
  }
  remove_partial(*item);
  if (item->failing) {
    item->state = State::Failed;
  } else if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    item->state = State::Cancelled;
  } else {
    item->state = State::Failed;
    item->failure = error != nullptr && error->message != nullptr && *error->message != '\0' ? error->message
                                                                                            : "the download stopped";
    log::warn(kLogTarget, "download of " + item->name + " failed: " + item->failure);
  }
  show_state(item);
}

// A body that ended before the length the server gave, without an error from the network (a
// connection closed early), is no complete file. A coded body's length says nothing of the
// decoded data, so only plain bodies are measured.
std::optional<std::string> cut_short(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  if (response == nullptr) return std::nullopt;
  const guint64 expected = webkit_uri_response_get_content_length(response);
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* coding = headers != nullptr ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
  if (expected == 0 || (coding != nullptr && g_ascii_strcasecmp(coding, "identity") != 0)) return std::nullopt;
  const guint64 received = webkit_download_get_received_data_length(download);
  if (received >= expected) return std::nullopt;
  return "the connection ended after " + size_text(received) + " of " + size_text(expected);
}

void on_finished(WebKitDownload* download, ItemPtr* held) {
  const ItemPtr& item = *held;
  if (item->state == State::Running) {
    if (auto cut = cut_short(download)) {
      remove_partial(*item);
      item->state = State::Failed;
      item->failure = *cut;
      log::warn(kLogTarget, "download of " + item->name + " failed: " + item->failure);
    } else if (auto saved = move_into_place(item->partial, item->folder, item->name)) {
      item->saved = *saved;
      item->partial.clear();
      item->state = State::Saved;
    } else {
      // The data stays in the partial file, which the message names.
      item->state = State::Failed;
      item->failure = saved.message() + "; the downloaded data is in " + item->partial;
      log::warn(kLogTarget, "download of " + item->name + " failed: " + item->failure);
    }
    show_state(item);
  }
  // Done with it: the download no longer holds the item through us.
  if (item->download.get() == download) item->download.reset();
}

// ---- what WebKit cannot download -----------------------------------------------------------

// The downloads of one browser context: what it answers itself.
struct ContextDownloads {
  LocalAnswer local_answer;
};

// The file name an address gives: its last path segment, decoded.
std::string name_from_uri(const std::string& uri) {
  const auto url = access::parse_url(uri);
  return url ? percent_decode(url->last_segment()) : std::string();
}

// Saves an answer of the host's own, as a download that completed at once.
void save_answer(Item& item, const std::string& uri, const host::HttpResponse& answer) {
  item.name = host::download_file_name(name_from_uri(uri));
  item.state = State::Failed;
  if (answer.status < 200 || answer.status >= 300) {
    item.failure = "the address answered with status " + std::to_string(answer.status);
    return;
  }
  item.folder = download_folder();
  auto partial = create_partial(item.folder, item.name);
  if (!partial) {
    item.failure = partial.message();
    return;
  }
  item.partial = *partial;
  GErrorHandle error;
  if (!g_file_set_contents_full(item.partial.c_str(), reinterpret_cast<const gchar*>(answer.body.data()),
                                static_cast<gssize>(answer.body.size()), G_FILE_SET_CONTENTS_NONE, 0666, out(error))) {
    item.failure = std::string("cannot write it: ") + error->message;
    remove_partial(item);
    return;
  }
  auto saved = move_into_place(item.partial, item.folder, item.name);
  if (!saved) {
    item.failure = saved.message() + "; the downloaded data is in " + item.partial;
    return;
  }
  item.saved = *saved;
  item.partial.clear();
  item.state = State::Saved;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (webkit_response_policy_decision_is_mime_type_supported(response_decision)) return FALSE;
  // A file, not an error page (0: not HTTP, as with blobs and the local origin).
  const guint status =
      webkit_uri_response_get_status_code(webkit_response_policy_decision_get_response(response_decision));
  if (status != 0 && (status < 200 || status >= 300 || status == 204 || status == 205)) return FALSE;
  webkit_policy_decision_download(decision);
  return TRUE;
}

// The origin of the document that started the download: its request's referrer, which the
// engine sets from that document (a page may leave it out or cut it to its origin, never make it
// name another), else, for data a page made (a blob: address), the origin that made it; empty
// when neither tells.
std::string starting_origin(WebKitDownload* download, const char* uri) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(webkit_download_get_request(download));
  const char* referrer = headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  std::string source;
  if (referrer != nullptr && *referrer != '\0') {
    source = referrer;
  } else if (uri != nullptr && g_ascii_strncasecmp(uri, "blob:", 5) == 0) {
    source = uri + 5;
  } else {
    return {};
  }
  if (!access::parse_url(source)) return {};
  std::unique_ptr<WebKitSecurityOrigin, decltype(&webkit_security_origin_unref)> origin(
      webkit_security_origin_new_for_uri(source.c_str()), webkit_security_origin_unref);
  GCharHandle text(origin ? webkit_security_origin_to_string(origin.get()) : nullptr);
  if (!text || g_strcmp0(text.get(), "null") == 0) return {};
  return text.get();
}

// A download that may proceed: its row, and for the host's own answer, the file at once.
void proceed(const ItemPtr& item, WebKitWebView* view) {
  if (item->local_answer) {
    save_answer(*item, item->local_uri, *item->local_answer);
    item->local_answer.reset();
    if (item->state == State::Failed) log::warn(kLogTarget, "download of " + item->name + " failed: " + item->failure);
    add_row(item, view);
    show_state(item);
    return;
  }
  item->state = State::Starting;
  add_row(item, view);
  if (item->suggested) {
    const std::string suggested = *item->suggested;
    item->suggested.reset();
    choose_destination(item, suggested.c_str());
    return;
  }
  show_state(item);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, ContextDownloads* downloads) {
  auto item = std::make_shared<Item>();
  item->state = State::Waiting;
  WebKitWebView* view = webkit_download_get_web_view(download);
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  const std::string origin = starting_origin(download, uri);
  const LocalAnswer& local_answer = downloads->local_answer;
  if (auto answer = local_answer && uri != nullptr ? local_answer(uri, view) : std::nullopt) {
    webkit_download_cancel(download);
    item->local_uri = uri;
    item->local_answer = std::move(answer);
  } else {
    item->download = retain(download);
    // The download holds the item (the bar's row the other reference) until it is finalised.
    auto* held = attach(download, kItemKey, std::make_unique<ItemPtr>(item));
    connect<on_decide_destination>(download, "decide-destination", held);
    connect<on_received_data>(download, "received-data", held);
    connect<on_failed>(download, "failed", held);
    connect<on_finished>(download, "finished", held);
  }
  switch (admit_download(view, origin, item)) {
    case Admission::Proceed:
      proceed(item, view);
      break;
    case Admission::Refused:
      refuse_download(item);
      break;
    case Admission::Waiting:
      break;
  }
}

}  // namespace

void handle_downloads(WebKitWebContext* context, LocalAnswer local_answer) {
  auto* downloads =
      attach(context, "ordavin-downloads", std::make_unique<ContextDownloads>(ContextDownloads{std::move(local_answer)}));
  connect<on_download_started>(context, "download-started", downloads);
}

void attach_downloads(WebKitWebView* view) {
  connect<on_decide_policy>(view, "decide-policy");
  attach_download_limits(view);
}

void resume_download(const ItemPtr& item, WebKitWebView* view) {
  if (item->state == State::Waiting) proceed(item, view);
}

void refuse_download(const ItemPtr& item) {
  if (item->state != State::Waiting) return;
  item->state = State::Cancelled;
  item->local_answer.reset();
  if (item->download) webkit_download_cancel(item->download.get());
}

}  // namespace ordavin::gtk
