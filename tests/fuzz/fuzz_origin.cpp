// Classifying a calling page as local or remote from the URL it carries: no text that does not
// name the local origin is ever local, in either platform form.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "access/origin.hpp"

namespace {

using ordavin::Platform;
using ordavin::access::OriginPolicy;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// An independent reading of "names the local origin": the scheme, "//", an optional user part,
// then exactly the local host, ended by a port, path, query, fragment or the end.
bool names_local_origin(std::string_view url, Platform form) {
  const std::string text = lower(url);
  std::string_view rest = text;
  auto eat = [&](std::string_view prefix) {
    if (!rest.starts_with(prefix)) return false;
    rest.remove_prefix(prefix.size());
    return true;
  };
  std::string_view host;
  if (form == Platform::Linux) {
    if (!eat("ordavin://")) return false;
    host = "localhost";
  } else {
    if (!eat("http://") && !eat("https://")) return false;
    host = "ordavin.localhost";
  }
  const std::size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (!authority.starts_with(host)) return false;
  authority.remove_prefix(host.size());
  return authority.empty() || authority.front() == ':';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view url(reinterpret_cast<const char*>(data), size);
  for (Platform form : {Platform::Linux, Platform::Windows}) {
    OriginPolicy policy;
    policy.form = form;
    const auto origin = ordavin::access::classify_origin(url, policy);
    if (origin.is_local() && !names_local_origin(url, form)) __builtin_trap();
    if (origin.is_remote() && origin.url() != url) __builtin_trap();  // refusals name the page as given
  }
  return 0;
}
