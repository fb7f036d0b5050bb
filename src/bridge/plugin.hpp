#pragma once
// A plugin: a named command group that the application adds through the host builder.
#include <string_view>

#include "bridge/registry.hpp"
#include "support/result.hpp"

namespace ordavin::host {
struct Context;
}

namespace ordavin::bridge {

class Plugin {
 public:
  virtual ~Plugin() = default;
  // The group name under which its commands are reached ("shell" for plugin:shell|open).
  [[nodiscard]] virtual std::string_view name() const = 0;
  // Builds the plugin's state from the manifest while the application is built; a failure stops
  // start-up.
  virtual Status setup(const host::Context& context) = 0;
  // Its commands and its page script (group.name is already name()). Called once, after a
  // successful setup; the group is registered before the host's built-in groups.
  virtual void register_commands(CommandGroup& group) { (void)group; }
};

}  // namespace ordavin::bridge
