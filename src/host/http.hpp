#pragma once
// Requests and responses of the two in-process schemes (the local origin and the command
// endpoint), as the platform layer hands them to the portable host.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/document.hpp"

namespace ordavin::host {

// Header names as sent, in arrival order.
using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string url;  // the full URL; the path is still percent-encoded
  Headers headers;
  std::vector<std::uint8_t> body;
  // The document that made a command endpoint request, when the platform could prove it.
  std::optional<DocumentId> document;

  // The first header of that name, compared without regard to ASCII case; nullptr if absent.
  [[nodiscard]] const std::string* header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  Headers headers;
  std::vector<std::uint8_t> body;
};

// Completes one request. Call it once, from any thread; the platform layer posts the answer to
// the UI thread and drops it if the web view is gone by then.
using Responder = std::function<void(HttpResponse)>;

bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace ordavin::host
