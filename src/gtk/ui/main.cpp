// The program's entry on Linux: start-up, then the GTK host until the last window closes.
#include <glib.h>

#include "app/host.hpp"
#include "gtk/ui/gtk_host.hpp"
#include "gtk/ui/shell_handoff.hpp"

int main() {
  g_set_application_name("Ordavin");
  auto run_loop = [](ordavin::app::Host& host) -> ordavin::Status {
    ordavin::gtk::GtkHost app(host, "ordavin");
    app.single_instance = true;
    auto ran = app.run();
    if (!ran) return ran.error();
    return {};
  };
  return ordavin::app::run(ordavin::app::program_startup(ordavin::gtk::open_with_system, run_loop));
}
