#pragma once
// The parts of an absolute URL that access decisions compare, read with liburiparser.
#include <optional>
#include <string>
#include <string_view>

namespace ordavin::access::detail {

struct ParsedUrl {
  std::string scheme;  // ASCII lower case
  std::string host;    // ASCII lower case, brackets of IP literals removed; empty when absent
  bool host_is_domain = false;  // a registered name, not an IP address
  std::optional<unsigned> port;  // explicit port
  std::string path;              // "/" when empty
  bool has_query_or_fragment = false;

  // The explicit port, or the scheme's default (none for schemes without one).
  [[nodiscard]] std::optional<unsigned> effective_port() const;
};

// Nothing for text that is not an absolute URL with a scheme.
std::optional<ParsedUrl> parse_url(std::string_view text);

}  // namespace ordavin::access::detail
