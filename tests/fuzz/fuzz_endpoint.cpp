// The command endpoint's request parser: any URL path, header set and body a page can send
// either parses into an invoke request or fails with a text; what parses is what was sent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <fuzzer/FuzzedDataProvider.h>

#include "bridge/endpoint.hpp"
#include "bridge/protocol_text.hpp"
#include "support/names.hpp"
#include "support/text.hpp"

namespace {

using namespace ordavin;

// Header names the parser reads, in mixed case, and one it does not.
constexpr std::string_view kNames[] = {"Content-Type",     "content-type",   "Ordavin-Invoke-Key", "ORDAVIN-INVOKE-KEY",
                                       "Origin",           "origin",         "Ordavin-Callback",   "Ordavin-Error",
                                       "ordavin-callback", "Ordavin-Channel-Id", "X-Other"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  host::HttpRequest request;
  request.method = "POST";
  request.url = "ipc://localhost/" + input.ConsumeRandomLengthString(128);
  const auto header_count = input.ConsumeIntegralInRange<std::size_t>(0, 8);
  for (std::size_t i = 0; i < header_count; ++i) {
    std::string name(input.PickValueInArray(kNames));
    request.headers.emplace_back(std::move(name), input.ConsumeRandomLengthString(64));
  }
  const std::string body = input.ConsumeRemainingBytesAsString();
  request.body.assign(body.begin(), body.end());

  const host::HttpRequest sent = request;
  auto parsed = bridge::parse_endpoint_request(std::move(request));
  if (!parsed) {
    if (parsed.message().empty()) __builtin_trap();
    return 0;
  }
  const bridge::InvokeRequest& call = *parsed;
  // The command name is text (invalid sequences replaced), whatever the path held.
  if (!is_valid_utf8(call.command)) __builtin_trap();
  // Nothing parses without the key, the origin and both ids, read from the headers as sent.
  const std::string* key = sent.header(names::kInvokeKeyHeader);
  const std::string* origin = sent.header("Origin");
  const std::string* callback = sent.header(names::kCallbackHeader);
  const std::string* error = sent.header(names::kErrorHeader);
  if (!key || !origin || !callback || !error) __builtin_trap();
  if (call.invoke_key != *key || call.origin_url != *origin) __builtin_trap();
  if (bridge::parse_u32(*callback) != call.callback || bridge::parse_u32(*error) != call.error) __builtin_trap();
  if (call.headers != sent.headers) __builtin_trap();  // every header kept, in order
  // A bytes body is the body as sent; a JSON body came from JSON text (or is the empty object).
  if (const auto* bytes = std::get_if<bridge::Bytes>(&call.body); bytes && *bytes != sent.body) __builtin_trap();
  if (const auto* json = std::get_if<nlohmann::json>(&call.body); json && sent.body.empty() && *json != nlohmann::json::object()) {
    __builtin_trap();
  }
  return 0;
}
