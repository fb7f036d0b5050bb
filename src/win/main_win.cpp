// The Windows entry. Arguments are not read: the program is described entirely at build time.
#include "app/host.hpp"
#include "win/host.hpp"
#include "win/shell_handoff.hpp"
#include "win/win32.hpp"
#include "support/os.hpp"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/, int /*show*/) {
  ordavin::support::set_current_thread_name("main");
  return ordavin::app::run(ordavin::app::program_startup(ordavin::host::win::open_with_system, ordavin::host::win::run_host));
}
