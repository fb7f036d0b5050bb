/*
 * Turns URL text into a ParsedUrl using liburiparser. parse_url checks the text, then copies each
 * part out of the parser's ranges into owned strings, so the result outlives both the input and
 * the parser's structures. Scheme and host are lower-cased on the way, while the path keeps its
 * case. The port and segment helpers work only from those stored parts.
 */
#include "access/url.hpp"

#include <uriparser/Uri.h>

#include "support/text.hpp"

namespace ordavin::access {

namespace {

std::string lower_ascii(const UriTextRangeA& range) {
  if (range.first == nullptr) return {};
  return ascii_lowercase(std::string_view(range.first, static_cast<std::size_t>(range.afterLast - range.first)));
}

// Frees the parser's structures on every path out.
struct UriGuard {
  UriUriA uri{};
  UriGuard() = default;
  // A copy would free the same parser lists twice.
  UriGuard(const UriGuard&) = delete;
  UriGuard& operator=(const UriGuard&) = delete;
  ~UriGuard() { uriFreeUriMembersA(&uri); }
};

}  // namespace

std::optional<unsigned> ParsedUrl::default_port() const {
  if (scheme == "http" || scheme == "ws") return 80u;
  if (scheme == "https" || scheme == "wss") return 443u;
  return std::nullopt;
}

std::string_view ParsedUrl::last_segment() const {
  const std::string_view all = path;
  // "/a/b" gives "b". With no slash, npos + 1 wraps to 0 and the whole path is returned. The view
  // points into `path`, so it must not outlive this object.
  return all.substr(all.find_last_of('/') + 1);
}

std::optional<ParsedUrl> parse_url(std::string_view text) {
  if (text.empty()) return std::nullopt;
  UriGuard guard;
  const char* error_pos = nullptr;
  if (uriParseSingleUriExA(&guard.uri, text.data(), text.data() + text.size(), &error_pos) != URI_SUCCESS) {
    return std::nullopt;
  }
  const UriUriA& uri = guard.uri;
  // A relative reference such as "/a/b" parses successfully but has no scheme.
  if (uri.scheme.first == nullptr || uri.scheme.first == uri.scheme.afterLast) return std::nullopt;

  ParsedUrl url;
  url.scheme = lower_ascii(uri.scheme);
  url.host = lower_ascii(uri.hostText);
  url.host_is_domain = !url.host.empty() && uri.hostData.ip4 == nullptr && uri.hostData.ip6 == nullptr &&
                       uri.hostData.ipFuture.first == nullptr;
  url.host_is_ip_literal = uri.hostData.ip6 != nullptr || uri.hostData.ipFuture.first != nullptr;
  if (uri.portText.first != nullptr && uri.portText.first != uri.portText.afterLast) {
    unsigned port = 0;
    for (const char* p = uri.portText.first; p != uri.portText.afterLast; ++p) {
      if (*p < '0' || *p > '9') return std::nullopt;
      port = port * 10 + static_cast<unsigned>(*p - '0');
      // Checked after every digit, so a long digit string is rejected before the multiplication
      // can overflow.
      if (port > 65535) return std::nullopt;
    }
    url.port = port;
  }
  for (const UriPathSegmentA* segment = uri.pathHead; segment != nullptr; segment = segment->next) {
    url.path += '/';
    if (segment->text.first != nullptr) url.path.append(segment->text.first, segment->text.afterLast);
  }
  if (url.path.empty()) url.path += '/';  // not `= "/"`, on which GCC 12 at -O3 gives a false -Wrestrict warning
  url.has_query_or_fragment = uri.query.first != nullptr || uri.fragment.first != nullptr;
  return url;
}

}  // namespace ordavin::access
