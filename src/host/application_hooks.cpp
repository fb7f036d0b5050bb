#include "app/hooks_factory.hpp"
#include "host/host.hpp"

namespace ordavin::host {

// The one place where the program's hooks are chosen: the page bridge over the program's access
// table, with the built-in command groups and every plugin.
HooksFactory application_hooks_factory() { return app::program_hooks(); }

}  // namespace ordavin::host
