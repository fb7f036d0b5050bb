// The program's entry on Linux: start-up, then the GTK host until the last window closes.
#include <glib.h>

#include "app/host.hpp"
#include "host/gtk/gtk_host.hpp"

int main() {
  g_set_application_name("Ordavin");
  return ordavin::app::run(ordavin::app::program_startup([](ordavin::app::Host& host) -> ordavin::Status {
    ordavin::gtk::GtkHost app(host, "ordavin");
    app.single_instance = true;
    auto ran = app.run();
    if (!ran) return ran.error();
    return {};
  }));
}
