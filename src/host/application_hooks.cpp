#include "host/host.hpp"

namespace ordavin::host {

// The one place where the program's hooks are chosen. Until the page bridge supplies its
// factory here, web views get no scripts and no command endpoint.
HooksFactory application_hooks_factory() { return plugin_only_hooks; }

}  // namespace ordavin::host
