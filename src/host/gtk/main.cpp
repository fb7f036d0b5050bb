// The program's entry on Linux: start-up, then the GTK host until the last window closes.
#include <glib.h>

#include "app/hooks_factory.hpp"
#include "app/startup.hpp"
#include "commands/shell.hpp"
#include "host/gtk/app.hpp"

int main() {
  g_set_application_name("Ordavin");

  ordavin::app::Startup startup;
  startup.make_shell_plugin = ordavin::commands::make_shell_plugin;
  startup.run_host = [](ordavin::app::HostBuilder builder, ordavin::host::Context context) -> ordavin::Status {
    ordavin::app::HostConfig config;
    config.hooks_factory = ordavin::app::program_hooks();
    ordavin::app::Host host(std::move(builder), std::move(context), std::move(config));
    ordavin::gtk::App app(host, "ordavin");
    auto ran = app.run();
    if (!ran) return ran.error();
    return {};
  };
  return ordavin::app::run(std::move(startup));
}
