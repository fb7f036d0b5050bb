#pragma once
// The `app` command group: what the application says about itself, and app-level listeners.
#include "bridge/registry.hpp"

namespace ordavin::host {
struct Context;
}

namespace ordavin::commands {

bridge::CommandGroup app_group(const host::Context& context);

}  // namespace ordavin::commands
