#pragma once
// Classifying the page that makes a call as local (a page of the host's own origin) or remote.
// Both platform forms of the local origin are implemented; the build runs its native one.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/glob.hpp"
#include "support/names.hpp"
#include "support/platform.hpp"
#include "support/result.hpp"

namespace ordavin::access {

// The origin a custom scheme's pages have, with no path: `http(s)://<scheme>.localhost` on Windows,
// `<scheme>://localhost` on Linux (where `secure` changes nothing). The one spelling of these origins.
std::string scheme_origin(std::string_view scheme, Platform platform, bool secure = false);

// The same origin in two parts around the scheme's name, for a script that puts the name in at run
// time: `before + scheme + after` is scheme_origin(scheme, platform, secure).
struct SchemeOriginForm {
  std::string before;
  std::string after;
};
SchemeOriginForm scheme_origin_form(Platform platform, bool secure = false);

// What the classification needs to know beyond the URL.
struct OriginPolicy {
  Platform form = kNativePlatform;
  // The local origin's name: `<name>.localhost` in the Windows form, the scheme in the Linux form.
  std::string local_name = std::string(names::kLocalName);
  // The frontend location when it is a URL (a development server); pages with its scheme, host and
  // port are local. Empty here: the frontend is the embedded asset table.
  std::optional<std::string> frontend_base;
  // Custom URL schemes registered with the host by the application or a plugin. Pages served by
  // one of them are local. Empty here.
  std::vector<std::string> registered_schemes;
};

class OriginClass {
 public:
  static OriginClass local() { return OriginClass(true, {}); }
  static OriginClass remote(std::string url) { return OriginClass(false, std::move(url)); }

  [[nodiscard]] bool is_local() const { return local_; }
  [[nodiscard]] bool is_remote() const { return !local_; }
  // The calling page's URL as given (remote pages only).
  [[nodiscard]] const std::string& url() const { return url_; }

  friend bool operator==(const OriginClass&, const OriginClass&) = default;

 private:
  OriginClass(bool local, std::string url) : local_(local), url_(std::move(url)) {}
  bool local_;
  std::string url_;
};

// `url` is the origin the call carries for its page (the `Origin` header, or the URL the web view
// reports for the sending document). Anything that does not parse as an absolute URL is remote.
OriginClass classify_origin(std::string_view url, const OriginPolicy& policy = {});

// The local origin URL with no path, e.g. "http://ordavin.localhost" or "ordavin://localhost".
std::string local_origin_url(const OriginPolicy& policy = {}, bool secure = false);

// A URL pattern of a remote grant: an absolute URL whose scheme and port must equal the page's and
// whose host and path are label-style globs (`https://*.example.com/app/*`). Query and fragment
// of the page are not compared. A pattern without a path matches every path.
class UrlPattern {
 public:
  static Result<UrlPattern> compile(std::string_view pattern);
  [[nodiscard]] bool matches(std::string_view url) const;
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::string scheme_;
  std::optional<unsigned> port_;  // effective port: explicit, or the scheme's default
  LabelGlob host_;
  std::optional<LabelGlob> path_;
};

}  // namespace ordavin::access
