#pragma once
// The `app` command group: what the application says about itself, and app-level listeners.
#include "bridge/registry.hpp"

namespace ordavin::app {
struct Context;
}

namespace ordavin::commands {

bridge::CommandGroup app_group(const app::Context& context);

}  // namespace ordavin::commands
