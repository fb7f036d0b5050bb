#include "app/startup.hpp"
#include "commands/shell.hpp"

int main() {
  ordavin::app::Startup startup;
  startup.make_shell_plugin = ordavin::commands::make_shell_plugin;
  startup.run_host = [](ordavin::app::HostBuilder, ordavin::app::Context) -> ordavin::Status { return {}; };
  return ordavin::app::run(std::move(startup));
}
