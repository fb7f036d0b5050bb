#pragma once
// A semantic version (semver.org 2.0.0), parsed.
#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace ordavin::manifest {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // pre-release identifiers, without the '-'
  std::string build;  // build metadata, without the '+'

  static Result<Version> parse(std::string_view text);
  std::string to_string() const;
  bool operator==(const Version&) const = default;
};

}  // namespace ordavin::manifest
