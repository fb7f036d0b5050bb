#pragma once
// The local origin: the host's in-process web origin that answers from the embedded asset
// table (or, in the test tool, from a folder: testing/directory_assets.hpp), and the window
// origin its answers allow.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/http.hpp"
#include "manifest/asset_table.hpp"
#include "support/platform.hpp"
#include "support/result.hpp"

namespace ordavin::host {

// The local origin as pages see it: "http://ordavin.localhost" (or https) on Windows,
// "ordavin://localhost" on Linux. No trailing slash.
std::string local_origin(bool use_https_scheme, Platform form = kNativePlatform);
// The internal form of local-origin requests, which the answering function strips.
std::string local_origin_internal_prefix();

// The origin derived from the URL a web view was opened with:
//   data URL -> "null";
//   a scheme other than http/https -> the custom-scheme origin of the platform form
//     (Windows: "http(s)://<scheme>.localhost", Linux: "<scheme>://localhost");
//   http/https with a host -> scheme "://" host, plus ":" port when a non-default port is given;
//   anything else (no host, unparsable) -> "null".
std::string window_origin(std::string_view url, bool use_https_scheme, Platform form = kNativePlatform);

// Where assets come from.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The bytes of an exact key ("/index.html"); nullopt when there is no such asset, an error
  // when it exists but cannot be read.
  [[nodiscard]] virtual std::optional<Result<std::vector<std::uint8_t>>> get(std::string_view key) const = 0;
};

// The table compiled into the program (Brotli, decoded on every look-up).
class EmbeddedAssets final : public AssetSource {
 public:
  explicit EmbeddedAssets(manifest::AssetTable table) : table_(table) {}
  [[nodiscard]] std::optional<Result<std::vector<std::uint8_t>>> get(std::string_view key) const override {
    return table_.get(key);
  }

 private:
  manifest::AssetTable table_;
};

// A look-up name turned into a key: rooted, its components ("/" or "\" separated, empty ones
// dropped) joined with "/".
std::string asset_key(std::string_view name);

struct LocalAsset {
  std::vector<std::uint8_t> bytes;
  std::string mime;
  std::optional<std::string> csp;
};

// What the manifest configures for local-origin answers.
struct LocalOriginSettings {
  std::map<std::string, std::string> security_headers;  // sent first, in key order
  std::optional<std::string> csp;                       // applied to HTML assets
};

// Looks a path (still percent-encoded, without query or fragment) up: the trailing slash, the
// decoding, the fall-backs (each logged at debug level) and the MIME choice.
Result<LocalAsset> look_up_asset(const AssetSource& assets, std::string_view path, const LocalOriginSettings& settings);

// Answers one local-origin request from its URL alone.
HttpResponse answer_local_request(std::string_view url, const AssetSource& assets, std::string_view window_origin,
                                  const LocalOriginSettings& settings);

}  // namespace ordavin::host
