/*
 * Parses semantic version text into a Version and prints it back. parse() cuts the text from the
 * right: first the build metadata, then the pre-release, then the three core numbers. Each piece
 * is checked as it is cut off, and a bad one ends the parse with an error that quotes the whole
 * input.
 */
#include "manifest/semver.hpp"

#include <charconv>

namespace ordavin::manifest {
namespace {

bool is_ident_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Dot-separated identifiers, none empty; numeric ones without leading zeros when `strict`.
bool valid_identifiers(std::string_view text, bool numeric_rule) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('.', start);
    std::string_view part = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    if (part.empty()) return false;
    bool numeric = true;
    for (char c : part) {
      if (!is_ident_char(c)) return false;
      numeric = numeric && c >= '0' && c <= '9';
    }
    // "rc.01" fails here under the pre-release rule, while "0" alone and "01a" pass; build
    // metadata may hold "01".
    if (numeric_rule && numeric && part.size() > 1 && part[0] == '0') return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

bool parse_number(std::string_view text, std::uint64_t& out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  // A number too large for 64 bits sets `ec`, and trailing characters leave `ptr` short of the
  // end, so both are refused.
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

}  // namespace

Result<Version> Version::parse(std::string_view text) {
  Version v;
  std::string_view core = text;
  // The '+' must be split off before the '-' is looked for, because build metadata may contain a
  // dash: "1.2.3+a-b" has build "a-b" and no pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(v.build, false)) return Error{"invalid build metadata in version `" + std::string(text) + "`"};
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(core.substr(dash + 1));
    if (!valid_identifiers(v.pre, true)) return Error{"invalid pre-release in version `" + std::string(text) + "`"};
    core = core.substr(0, dash);
  }
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = core.find('.');
    std::string_view part = i < 2 ? core.substr(0, dot) : core;
    if ((i < 2 && dot == std::string_view::npos) || !parse_number(part, *fields[i])) {
      return Error{"invalid version `" + std::string(text) + "`"};
    }
    if (i < 2) core = core.substr(dot + 1);
  }
  return v;
}

std::string Version::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) s += "-" + pre;
  if (!build.empty()) s += "+" + build;
  return s;
}

}  // namespace ordavin::manifest
