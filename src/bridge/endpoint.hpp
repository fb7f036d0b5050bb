#pragma once
// The command endpoint: calls arriving as HTTP requests to the web view's `ipc` scheme.
#include <memory>
#include <string>

#include "bridge/call_entry.hpp"
#include "bridge/invoke.hpp"
#include "host/http.hpp"
#include "support/result.hpp"

namespace ordavin::bridge {

// The scheme the command endpoint is served under.
inline constexpr const char* kEndpointScheme = "ipc";

// Parses a POST request into an invoke request, stopping at the first failure; the error is the
// text the page receives.
Result<InvokeRequest> parse_endpoint_request(host::HttpRequest request);

// The answers of the endpoint, each with the CORS headers the page needs to read them.
host::HttpResponse endpoint_response(InvokeResponse response);
host::HttpResponse endpoint_failure(int status, std::string_view text);
host::HttpResponse endpoint_options_response();

// Handles one request: OPTIONS, 405 for other methods, 500 for a gone web view or a request
// that does not parse, otherwise the call entry with a responder that answers the request.
void handle_endpoint_request(const std::shared_ptr<host::Webview>& webview, host::HttpRequest request,
                             host::Responder respond, const CallEntry& entry);

}  // namespace ordavin::bridge
