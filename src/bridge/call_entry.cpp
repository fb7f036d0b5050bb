#include "bridge/call_entry.hpp"

#include <cstdio>

#include "bridge/js_value.hpp"
#include "bridge/registry.hpp"
#include "support/constant_time.hpp"

namespace ordavin::bridge {

std::string key_mismatch_line(std::string_view command) {
  return "ordavin: dropped a page call to " + json_string_literal(command) +
         ": its invoke key did not match this run's key";
}

std::string ended_document_line(std::string_view command) {
  return "ordavin: dropped a page call to " + json_string_literal(command) +
         ": the document that made it is no longer current";
}

CallEntry::CallEntry(std::string invoke_key, AccessDecider decide, std::shared_ptr<CommandRegistry> registry)
    : drop_log([](std::string_view line) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
        std::fflush(stderr);
      }),
      invoke_key_(std::move(invoke_key)),
      decide_(std::move(decide)),
      registry_(std::move(registry)) {}

void CallEntry::invoke(const std::shared_ptr<host::Webview>& webview, InvokeRequest request,
                       CallResponder respond) const {
  if (!constant_time_equals(request.invoke_key, invoke_key_)) {
    if (drop_log) drop_log(key_mismatch_line(request.command));
    // Nothing is answered here. The platform answers an endpoint request whose responder is
    // dropped with its own "no answer" error; a fallback message gets nothing back.
    return;
  }
  // A call is its document's: once the frame has moved on, nothing may run on its behalf, and
  // its answer would have nowhere to go.
  if (request.document && !webview->is_current(*request.document)) {
    if (drop_log) drop_log(ended_document_line(request.command));
    return;
  }
  access::Decision decision = decide_(request.command, webview->window_label(), webview->label(), request.origin_url);
  if (!decision.allowed) {
    respond(InvokeResponse::error_text(decision.refusal));
    return;
  }
  CommandCall call;
  call.window_label = webview->window_label();
  call.webview_label = webview->label();
  call.webview = webview;
  call.entries = std::move(decision.entries);
  call.request = std::move(request);
  registry_->dispatch(std::move(call), std::move(respond));
}

}  // namespace ordavin::bridge
