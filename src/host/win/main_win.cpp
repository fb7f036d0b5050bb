// The Windows entry. Arguments are not read: the program is described entirely at build time.
#include "app/startup.hpp"
#include "commands/shell.hpp"
#include "host/win/host.hpp"
#include "host/win/win32.hpp"
#include "support/os.hpp"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/, int /*show*/) {
  ordavin::support::set_current_thread_name("main");
  ordavin::app::Startup startup;
  startup.make_shell_plugin = ordavin::commands::make_shell_plugin;
  startup.run_host = ordavin::host::win::run_host;
  return ordavin::app::run(std::move(startup));
}
