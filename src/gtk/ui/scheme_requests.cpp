#include "gtk/ui/scheme_requests.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bridge/request_budget.hpp"
#include "gtk/ui/gtk_host.hpp"
#include "gtk/protocol/frame_messages.hpp"
#include "gtk/protocol/glib_handles.hpp"
#include "gtk/ui/ui_thread.hpp"
#include "gtk/ui/webview.hpp"
#include "support/names.hpp"

namespace ordavin::gtk {
namespace {

bool header_text_ok(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

void delete_body(host::Body* body) { delete body; }

// The body is handed to WebKit as it is, without a copy: the stream owns it from here on.
void finish_request(WebKitURISchemeRequest* request, host::HttpResponse answer) {
  auto* body = new host::Body(std::move(answer.body));
  GBytesHandle bytes(g_bytes_new_with_free_func(body->data(), body->size(), callback<delete_body>(), body));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  // Once a header map is given the content type must be in it too, or the page sees none.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    if (name.empty() || !header_text_ok(name) || !header_text_ok(value)) continue;
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (host::ascii_iequals(name, "Content-Type")) {
      webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers over
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The glue's own answer when the local origin failed; readable by any page, since it carries
// nothing but the text. (The command endpoint's failures are bridge::endpoint_failure.)
host::HttpResponse local_failure(int status, const std::string& text) {
  host::HttpResponse response;
  response.status = status;
  response.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}};
  response.body = text;
  return response;
}

// One command endpoint request waiting for its answer. The last copy of the responder may die
// on any thread; the request itself is only touched on the UI thread. An answer given on the UI
// thread (every synchronous command's) finishes the request at once; one from a worker is queued
// to the UI thread once.
struct PendingAnswer {
  GObjectHandle<WebKitURISchemeRequest> request;
  std::weak_ptr<GtkHostWebview> webview;
  std::atomic<bool> answered{false};

  PendingAnswer(WebKitURISchemeRequest* r, std::weak_ptr<GtkHostWebview> w) : request(retain(r)), webview(std::move(w)) {}
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;
  ~PendingAnswer() {
    // The request is released on the UI thread, after the answer it may still owe.
    std::shared_ptr<WebKitURISchemeRequest> r(request.release(), GObjectUnref<WebKitURISchemeRequest>{});
    auto release = [r = std::move(r), done = answered.load(), w = std::move(webview)] {
      if (!done && !w.expired()) finish_request(r.get(), bridge::endpoint_failure(500, "the command endpoint gave no answer"));
    };
    if (on_ui_thread()) {
      release();
    } else {
      post_to_ui(std::move(release));
    }
  }
};

host::Responder make_responder(WebKitURISchemeRequest* request, const std::shared_ptr<GtkHostWebview>& webview) {
  auto pending = std::make_shared<PendingAnswer>(request, webview);
  return [pending](host::HttpResponse answer) {
    if (pending->answered.exchange(true)) return;
    // A web view that is gone has dropped its requests already.
    if (on_ui_thread()) {
      if (!pending->webview.expired()) finish_request(pending->request.get(), std::move(answer));
      return;
    }
    post_to_ui([pending, answer = std::move(answer)]() mutable {
      if (!pending->webview.expired()) finish_request(pending->request.get(), std::move(answer));
    });
  };
}

void dispatch_endpoint_request(GtkHost& app, WebKitURISchemeRequest* request, const std::shared_ptr<GtkHostWebview>& webview,
                               host::HttpRequest http) {
  const auto& hook = app.host().hooks().ipc_request;
  if (!hook) {
    finish_request(request, bridge::endpoint_failure(500, "no command endpoint is registered for this web view"));
    return;
  }
  host::Responder responder = make_responder(request, webview);
  try {
    hook(webview, std::move(http), responder);
  } catch (const std::exception& e) {
    responder(bridge::endpoint_failure(500, std::string("the command endpoint failed: ") + e.what()));
  } catch (...) {
    responder(bridge::endpoint_failure(500, "the command endpoint failed"));
  }
}

// What the command endpoint's request bodies may hold of this process, all web views together.
bridge::RequestBudget& request_budget() {
  static bridge::RequestBudget budget;
  return budget;
}

// Reads a request body to its end without blocking the UI thread. The chunks are kept as they
// come and joined once, so a large body is never copied while it grows.
struct BodyRead {
  GtkHost* app;
  GObjectHandle<WebKitURISchemeRequest> request;
  std::weak_ptr<GtkHostWebview> webview;
  host::HttpRequest http;
  GObjectHandle<GInputStream> stream;
  bridge::RequestBudget::Hold hold = request_budget().open();
  std::vector<GBytesHandle> chunks;
  // Answered, or handed to the endpoint, whose responder answers; until then the destructor
  // owes WebKit the answer (a read that ends by an exception).
  bool handed_over = false;

  BodyRead(GtkHost* a, WebKitURISchemeRequest* r, std::weak_ptr<GtkHostWebview> w, host::HttpRequest h,
           GObjectHandle<GInputStream> s)
      : app(a), request(retain(r)), webview(std::move(w)), http(std::move(h)), stream(std::move(s)) {}
  BodyRead(const BodyRead&) = delete;
  BodyRead& operator=(const BodyRead&) = delete;
  ~BodyRead() {
    if (!handed_over && !webview.expired()) {
      guarded("answering a command request", [&] {
        finish_request(request.get(), bridge::endpoint_failure(500, "the request body could not be read"));
      });
    }
  }

  void join_chunks() {
    http.body.reserve(hold.held());
    for (const GBytesHandle& chunk : chunks) {
      gsize size = 0;
      const auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk.get(), &size));
      http.body.insert(http.body.end(), bytes, bytes + size);
    }
    chunks.clear();
  }
};

// Where one read of a request body leaves it.
enum class BodyStep { ReadMore, Finished };

// Takes the outcome of one read: a chunk to keep, the end of the body (the call goes on to the
// endpoint), or a failure (answered).
BodyStep take_body_read(BodyRead& read, GBytesHandle chunk, const GErrorHandle& error) {
  auto webview = read.webview.lock();
  if (!webview) {
    read.handed_over = true;
    return BodyStep::Finished;  // a web view that is gone has dropped its requests already
  }
  if (!chunk) {
    read.handed_over = true;
    finish_request(read.request.get(), bridge::endpoint_failure(500, std::string("cannot read the request body: ") +
                                                              (error ? error->message : "unknown error")));
    return BodyStep::Finished;
  }
  if (const gsize size = g_bytes_get_size(chunk.get()); size > 0) {
    if (Status taken = read.hold.add(size); !taken) {
      // The rest of the body stays unread; the stream is closed with the request.
      read.handed_over = true;
      finish_request(read.request.get(), bridge::endpoint_failure(500, taken.message()));
      return BodyStep::Finished;
    }
    read.chunks.push_back(std::move(chunk));
    return BodyStep::ReadMore;
  }
  read.join_chunks();
  read.handed_over = true;
  dispatch_endpoint_request(*read.app, read.request.get(), webview, std::move(read.http));
  return BodyStep::Finished;
}

constexpr gsize kBodyChunk = 64 * 1024;

void read_body(std::unique_ptr<BodyRead> read);

void on_body_chunk(GObject* source, GAsyncResult* result, BodyRead* data) {
  std::unique_ptr<BodyRead> read(data);
  GErrorHandle error;
  GBytesHandle chunk(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, out(error)));
  // A failure here leaves the request to the read's destructor, which answers it.
  guarded("reading a command request", [&] {
    if (take_body_read(*read, std::move(chunk), error) == BodyStep::ReadMore) read_body(std::move(read));
  });
}

// Reads what the stream has without waiting (WebKit hands a request body over in memory, so
// usually all of it, in the same turn of the loop as the request); the rest, if any,
// asynchronously.
void read_body(std::unique_ptr<BodyRead> read) {
  GInputStream* stream = read->stream.get();
  if (G_IS_POLLABLE_INPUT_STREAM(stream) && g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(stream))) {
    auto* pollable = G_POLLABLE_INPUT_STREAM(stream);
    for (;;) {
      GCharHandle buffer(static_cast<gchar*>(g_malloc(kBodyChunk)));
      GErrorHandle error;
      const gssize got = g_pollable_input_stream_read_nonblocking(pollable, buffer.get(), kBodyChunk, nullptr, out(error));
      if (got < 0 && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) break;
      GBytesHandle chunk;
      if (got >= 0) {
        const auto size = static_cast<gsize>(got);
        chunk.reset(g_bytes_new_take(g_realloc(buffer.release(), size), size));
      }
      if (take_body_read(*read, std::move(chunk), error) == BodyStep::Finished) return;
    }
  }
  g_input_stream_read_bytes_async(stream, kBodyChunk, G_PRIORITY_DEFAULT, nullptr, callback<on_body_chunk>(), read.release());
}

// Reads a command request and hands it on; `handed_over` is set once the request has an answer
// or someone who owes it one.
void handle_endpoint_request(WebKitURISchemeRequest* request, GtkHost* app, bool& handed_over) {
  auto webview = app->find_webview(webkit_uri_scheme_request_get_web_view(request));
  if (!webview) {
    handed_over = true;
    finish_request(request, bridge::endpoint_failure(500, "the request comes from an unknown web view"));
    return;
  }
  host::HttpRequest http;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  http.method = method != nullptr ? method : "GET";
  http.url = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      // The document stamp is the glue's to read: a genuine one names the document that made
      // the call; any other is as good as none. Commands never see it.
      if (host::ascii_iequals(name, names::kDocumentHeader)) {
        if (auto document = verify_document_stamp(app->document_secret(), value)) {
          http.document = host::DocumentId{document->frame, document->serial};
        }
        continue;
      }
      http.headers.emplace_back(name, value);
    }
  }
  auto body = adopt(webkit_uri_scheme_request_get_http_body(request));
  handed_over = true;
  if (!body) {
    dispatch_endpoint_request(*app, request, webview, std::move(http));
    return;
  }
  read_body(std::make_unique<BodyRead>(app, request, webview, std::move(http), std::move(body)));
}

}  // namespace

void on_local_request(WebKitURISchemeRequest* request, GtkHost* app) {
  const bool answered = guarded("the local origin", [&] {
    auto webview = app->find_webview(webkit_uri_scheme_request_get_web_view(request));
    const std::string origin = webview ? webview->window_origin() : std::string("null");
    finish_request(request, app->host().answer_local(webkit_uri_scheme_request_get_uri(request), origin));
  });
  if (!answered) finish_request(request, local_failure(500, "the local origin failed"));
}

void on_endpoint_request(WebKitURISchemeRequest* request, GtkHost* app) {
  bool handed_over = false;  // answered, or given to the endpoint or to a body read that answers
  const bool ran = guarded("a command request",
                           [&] { handle_endpoint_request(request, app, handed_over); });
  if (!ran && !handed_over) finish_request(request, bridge::endpoint_failure(500, "the command request failed"));
}

}  // namespace ordavin::gtk
