#include "commands/shell.hpp"

#include "app/context.hpp"

namespace ordavin::commands {

Status ShellPlugin::setup(const app::Context& /*context*/) { return {}; }

std::unique_ptr<host::Plugin> make_shell_plugin() { return std::make_unique<ShellPlugin>(); }

}  // namespace ordavin::commands
