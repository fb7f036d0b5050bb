#pragma once
// The one reading of URLs in the host, with liburiparser: access decisions, origins, the command
// endpoint's paths and download names all take their parts from here.
#include <optional>
#include <string>
#include <string_view>

namespace ordavin::access {

struct ParsedUrl {
  std::string scheme;  // ASCII lower case
  std::string host;    // ASCII lower case, brackets of IP literals removed; empty when absent
  bool host_is_domain = false;      // a registered name, not an IP address
  bool host_is_ip_literal = false;  // an IPv6 (or future) address, written in brackets
  std::optional<unsigned> port;     // explicit port
  std::string path;                 // "/" and the segments, still percent-encoded; "/" when empty
  bool has_query_or_fragment = false;

  // The scheme's default port (none for schemes without one).
  [[nodiscard]] std::optional<unsigned> default_port() const;
  // The explicit port, or the scheme's default.
  [[nodiscard]] std::optional<unsigned> effective_port() const { return port ? port : default_port(); }
  // The last segment of the path, still percent-encoded ("" for a path that ends in "/").
  [[nodiscard]] std::string_view last_segment() const;
};

// Nothing for text that is not an absolute URL with a scheme, or whose port is not a number
// from 0 to 65535.
std::optional<ParsedUrl> parse_url(std::string_view text);

}  // namespace ordavin::access
