#pragma once
// A plugin: a named command group that the application adds through the host builder.
#include <string_view>

#include "support/result.hpp"

namespace ordavin::app {
struct Context;
}

namespace ordavin::host {

class Plugin {
 public:
  virtual ~Plugin() = default;
  // The group name under which its commands are reached ("shell" for plugin:shell|open).
  [[nodiscard]] virtual std::string_view name() const = 0;
  // Builds the plugin's state from the manifest while the application is built; a failure stops
  // start-up.
  virtual Status setup(const app::Context& context) = 0;
};

}  // namespace ordavin::host
