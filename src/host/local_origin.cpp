/*
 * Answers a local-origin URL with an asset and its headers, and works out origin strings. A
 * request passes from answer_local_request, which cuts the URL down to its path, to look_up_asset,
 * which decodes the path and asks the source for up to four candidate keys built by asset_key. The
 * bytes that come back are moved, not copied, into the response. The functions keep no state
 * between calls; settings, source and allowed origin come in as arguments.
 */
#include "host/local_origin.hpp"

#include "access/origin.hpp"
#include "access/url.hpp"
#include "host/mime.hpp"
#include "support/log.hpp"
#include "support/names.hpp"
#include "support/text.hpp"

namespace ordavin::host {
namespace {

constexpr std::string_view kLogTarget = "ordavin::host::local_origin";

}  // namespace

std::string local_origin(bool use_https_scheme, Platform form) {
  access::OriginPolicy policy;
  policy.form = form;
  return access::local_origin_url(policy, use_https_scheme);
}

// Requests reach the answering function in the internal form, `ordavin://localhost`, whatever
// the platform spells the origin as.
std::string local_origin_internal_prefix() { return access::scheme_origin(names::kLocalName, Platform::Linux); }

std::string window_origin(std::string_view url, bool use_https_scheme, Platform form) {
  // The scheme decides before any full parse: data URLs and custom schemes need no host.
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return "null";
  std::string scheme = ascii_lowercase(url.substr(0, colon));
  // A character no scheme may hold means the colon came later in the text: "/a:b" has "/a" before
  // it and gives "null".
  for (char c : scheme) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!ok) return "null";
  }
  if (scheme == "data") return "null";
  if (scheme != "http" && scheme != "https") return access::scheme_origin(scheme, form, use_https_scheme);

  const auto parsed = access::parse_url(url);
  if (!parsed || parsed->host.empty()) return "null";
  // The parsed host comes without brackets, so an IP literal gets them back; otherwise the colons
  // of "::1" would run into the port.
  std::string origin = scheme + "://" + (parsed->host_is_ip_literal ? "[" + parsed->host + "]" : parsed->host);
  // Default ports are not part of an origin's serialisation, however they are written.
  if (parsed->port && parsed->port != parsed->default_port()) origin += ":" + std::to_string(*parsed->port);
  return origin;
}

std::string asset_key(std::string_view name) {
  std::string key;
  std::string component;
  // Skipping empty components here is what drops leading, doubled and trailing separators:
  // "a//b\c/" becomes "/a/b/c".
  auto flush = [&] {
    if (!component.empty()) key += "/" + component;
    component.clear();
  };
  for (char c : name) {
    if (c == '/' || c == '\\') {
      flush();
    } else {
      component += c;
    }
  }
  flush();
  return key.empty() ? "/" : key;
}

Result<LocalAsset> look_up_asset(const AssetSource& assets, std::string_view path, const LocalOriginSettings& settings) {
  if (path.ends_with('/')) path.remove_suffix(1);
  // Decoding comes before the split into components, so "%2F" separates them just as "/" does.
  std::string decoded = utf8_lossy(percent_decode(path));
  std::string name;
  if (decoded.empty()) {
    name = "index.html";
  } else {
    name = decoded.front() == '/' ? decoded.substr(1) : decoded;
  }

  // "/docs/" asks for "/docs", "/docs.html", "/docs/index.html" and "/index.html" in turn, so a
  // path that matches no asset still gets the start page.
  const std::string candidates[] = {name, name + ".html", name + "/index.html", "index.html"};
  std::optional<Result<std::vector<std::uint8_t>>> found;
  std::string found_key;
  for (std::size_t i = 0; i < std::size(candidates); ++i) {
    if (i > 0) {
      log::debug(kLogTarget, "Asset `" + name + "` not found; fallback to " + candidates[i]);
    }
    found_key = asset_key(candidates[i]);
    // A decoded NUL names no file: a source that reaches files through C strings would take
    // the name cut short at it ("a.txt%00.html" would be "a.txt", served as HTML).
    if (found_key.find('\0') != std::string::npos) continue;
    found = assets.get(found_key);
    // A read error counts as found: it ends the search and is returned below rather than hidden by
    // a fallback.
    if (found) break;
  }
  if (!found) {
    std::string message = "asset not found: " + name;
    log::error(kLogTarget, message);
    return Error{message};
  }
  if (!found->ok()) {
    log::error(kLogTarget, found->message());
    return found->error();
  }

  LocalAsset asset;
  asset.bytes = std::move(*found).value();
  // Goes by the key that hit, not the requested name, so "/docs" answered from "/docs.html" is
  // treated as HTML too.
  if (found_key.ends_with(".html")) {
    // Served as UTF-8 text; a configured policy would be applied to this text.
    std::string_view raw(reinterpret_cast<const char*>(asset.bytes.data()), asset.bytes.size());
    if (!is_valid_utf8(raw)) {
      // A separate string, because raw views the very bytes that assign overwrites.
      std::string text = utf8_lossy(raw);
      asset.bytes.assign(text.begin(), text.end());
    }
    asset.csp = settings.csp;
  }
  asset.mime = std::string(mime_for_asset(asset.bytes, name));
  return asset;
}

HttpResponse answer_local_request(std::string_view url, const AssetSource& assets, std::string_view window_origin,
                                  const LocalOriginSettings& settings) {
  std::size_t cut = url.find_first_of("?#");
  if (cut != std::string_view::npos) url = url.substr(0, cut);
  const std::string prefix = local_origin_internal_prefix();
  // A URL without the prefix leaves an empty path, which look_up_asset turns into index.html.
  std::string_view path = url.starts_with(prefix) ? url.substr(prefix.size()) : std::string_view{};

  HttpResponse response;
  auto found = look_up_asset(assets, path, settings);
  if (!found) {
    response.status = 500;
    // The origin is allowed on failure too, as the browser would otherwise keep the error text
    // from a cross-origin page.
    response.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", std::string(window_origin)}};
    response.body = found.message();
    return response;
  }
  response.status = 200;
  for (const auto& [name, value] : settings.security_headers) response.headers.emplace_back(name, value);
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(window_origin));
  response.headers.emplace_back("Content-Type", found->mime);
  if (found->csp) response.headers.emplace_back("Content-Security-Policy", *found->csp);
  response.body = std::move(found->bytes);
  return response;
}

}  // namespace ordavin::host
