#include "host/runtime_litter.hpp"

namespace ordavin::host {
namespace {

// A decimal number as the folder names write it: digits only, no leading zero (0 itself
// allowed), small enough for a process id.
std::optional<long> decimal(std::string_view text) {
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<long> sandbox_folder_pid(std::string_view name) {
  constexpr std::string_view kPrefix = "webkit-";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto pid = decimal(name.substr(0, dash));
  if (!pid || *pid <= 0 || *pid > 0x7fffffff || !decimal(name.substr(dash + 1))) return std::nullopt;
  return pid;
}

}  // namespace ordavin::host
