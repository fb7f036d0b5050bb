#pragma once
// Requests and responses of the two in-process schemes (the local origin and the command
// endpoint), as the platform layer hands them to the portable host.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "host/document.hpp"
#include "support/text.hpp"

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

// A response body. It keeps its bytes in the container they were made in, a byte vector (a file,
// raw command output) or a string (JSON and other text), so that an answer reaches the platform
// layer, which hands the memory to the browser, without being copied on the way.
class Body {
 public:
  Body() = default;
  Body(std::vector<std::uint8_t> bytes) : store_(std::move(bytes)) {}  // NOLINT: bodies are made from either
  Body(std::string text) : store_(std::move(text)) {}                  // NOLINT

  [[nodiscard]] const std::uint8_t* data() const {
    if (const auto* text = std::get_if<std::string>(&store_)) return reinterpret_cast<const std::uint8_t*>(text->data());
    return std::get<std::vector<std::uint8_t>>(store_).data();
  }
  [[nodiscard]] std::size_t size() const {
    return std::visit([](const auto& bytes) { return bytes.size(); }, store_);
  }
  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] const std::uint8_t* begin() const { return data(); }
  [[nodiscard]] const std::uint8_t* end() const { return data() + size(); }

  friend bool operator==(const Body& a, const Body& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  std::variant<std::vector<std::uint8_t>, std::string> store_;
};

struct HttpResponse {
  int status = 200;
  Headers headers;
  Body body;
};

// Completes one request. Call it once, from any thread; the platform layer posts the answer to
// the UI thread and drops it if the web view is gone by then.
using Responder = std::function<void(HttpResponse)>;

// Header names compare without regard to ASCII case.
using ordavin::ascii_iequals;

}  // namespace ordavin::host
