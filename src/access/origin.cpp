#include "access/origin.hpp"

#include <algorithm>

#include "access/url.hpp"
#include "support/text.hpp"

namespace ordavin::access {

namespace {

constexpr std::string_view kLocalhost = "localhost";
constexpr std::string_view kLocalhostSuffix = ".localhost";

bool is_registered(const OriginPolicy& policy, std::string_view scheme) {
  return std::any_of(policy.registered_schemes.begin(), policy.registered_schemes.end(),
                     [&](const std::string& registered) { return ascii_lowercase(registered) == scheme; });
}

bool same_scheme_host_port(const ParsedUrl& a, const ParsedUrl& b) {
  return a.scheme == b.scheme && a.host == b.host && a.effective_port() == b.effective_port();
}

// The label part in front of ".localhost" of a domain host, or nothing.
std::optional<std::string_view> localhost_subdomain(const ParsedUrl& url) {
  if (!url.host_is_domain || url.host.size() <= kLocalhostSuffix.size()) return std::nullopt;
  const std::string_view host = url.host;
  if (host.substr(host.size() - kLocalhostSuffix.size()) != kLocalhostSuffix) return std::nullopt;
  return host.substr(0, host.size() - kLocalhostSuffix.size());
}

}  // namespace

SchemeOriginForm scheme_origin_form(Platform platform, bool secure) {
  if (platform == Platform::Linux) return {"", "://" + std::string(kLocalhost)};
  return {std::string(secure ? "https" : "http") + "://", std::string(kLocalhostSuffix)};
}

std::string scheme_origin(std::string_view scheme, Platform platform, bool secure) {
  auto form = scheme_origin_form(platform, secure);
  return std::move(form.before) + std::string(scheme) + form.after;
}

std::string local_origin_url(const OriginPolicy& policy, bool secure) {
  return scheme_origin(ascii_lowercase(policy.local_name), policy.form, secure);
}

OriginClass classify_origin(std::string_view url_text, const OriginPolicy& policy) {
  const auto remote = [&] { return OriginClass::remote(std::string(url_text)); };
  const auto url = parse_url(url_text);
  if (!url) return remote();

  const bool secure = url->scheme == "https";
  // The local origin in parsed shape (no port: the scheme's default).
  const auto local = parse_url(local_origin_url(policy, secure));

  // The local origin itself: same scheme, and a domain host equal to the local host. Port and
  // path do not matter.
  if (local && url->scheme == local->scheme && url->host_is_domain && url->host == local->host) {
    return OriginClass::local();
  }

  // The frontend base: same scheme, host and port. Without a frontend URL the base is the local
  // origin, which the test above already covers.
  if (policy.frontend_base) {
    const auto base = parse_url(*policy.frontend_base);
    if (base && same_scheme_host_port(*url, *base)) return OriginClass::local();
  } else if (local && same_scheme_host_port(*url, *local)) {
    return OriginClass::local();
  }

  // Pages of a custom scheme registered with the host.
  if (policy.form == Platform::Windows) {
    const auto name = localhost_subdomain(*url);
    if (name && (url->scheme == "http" || url->scheme == "https") && is_registered(policy, *name)) return OriginClass::local();
  } else {
    if (url->host_is_domain && url->host == kLocalhost && is_registered(policy, url->scheme)) {
      return OriginClass::local();
    }
  }
  return remote();
}

Result<UrlPattern> UrlPattern::compile(std::string_view pattern) {
  const auto fail = [&](std::string_view why) {
    return Error{"URL pattern '" + std::string(pattern) + "': " + std::string(why)};
  };
  const auto url = parse_url(pattern);
  if (!url) return fail("not an absolute URL");
  if (url->host.empty()) return fail("no host");
  if (url->has_query_or_fragment) return fail("a query or fragment cannot be matched");
  UrlPattern compiled;
  compiled.text_ = std::string(pattern);
  compiled.scheme_ = url->scheme;
  compiled.port_ = url->effective_port();
  auto host = LabelGlob::compile(url->host);
  if (!host) return fail(host.message());
  compiled.host_ = std::move(host).value();
  // "https://host" and "https://host/" name the whole site.
  if (url->path != "/") {
    auto path = LabelGlob::compile(url->path);
    if (!path) return fail(path.message());
    compiled.path_ = std::move(path).value();
  }
  return compiled;
}

bool UrlPattern::matches(std::string_view url_text) const {
  const auto url = parse_url(url_text);
  if (!url || url->host.empty() || url->scheme != scheme_) return false;
  if (url->effective_port() != port_) return false;
  if (!host_.matches(url->host)) return false;
  return !path_ || path_->matches(url->path);
}

}  // namespace ordavin::access
