// Answering local-origin requests from their URL alone: any URL a page can make the web view ask
// for is answered with the connecting page, allowed for the window's origin, and the window
// origin derived from any start URL is a single header-safe token.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#include "host/local_origin.hpp"
#include "manifest/asset_table.hpp"

namespace {

using namespace ordavin::host;

const EmbeddedAssets& assets() {
  static const EmbeddedAssets table(ordavin::manifest::AssetTable::embedded());
  return table;
}

const std::vector<std::uint8_t>& connecting_page() {
  static const std::vector<std::uint8_t> page = std::move(*assets().get("/index.html")).value();
  return page;
}

bool header_safe(std::string_view value) {
  for (char c : value) {
    if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e) return false;
  }
  return !value.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool https = input.ConsumeBool();
  const auto form = input.ConsumeBool() ? ordavin::Platform::Windows : ordavin::Platform::Linux;
  const std::string start_url = input.ConsumeRandomLengthString(256);
  const std::string origin = window_origin(start_url, https, form);
  if (!header_safe(origin)) __builtin_trap();

  // Requests arrive in the internal form; a fuzzed prefix also covers URLs that lack it.
  std::string url = input.ConsumeBool() ? local_origin_internal_prefix() : std::string();
  url += input.ConsumeRemainingBytesAsString();
  const HttpResponse response = answer_local_request(url, assets(), origin, {});
  if (response.status != 200 || response.body != connecting_page()) __builtin_trap();
  bool allowed = false;
  std::string mime;
  for (const auto& [name, value] : response.headers) {
    if (name == "Access-Control-Allow-Origin") allowed = value == origin;
    if (name == "Content-Type") mime = value;
  }
  if (!allowed || (mime != "text/html" && mime != "image/svg+xml")) __builtin_trap();
  return 0;
}
