#pragma once
// The external open's hand-off on Linux, through GIO: the glue's side of the shell group's
// seam (commands::Handoff), handed to the plugin by the entry points.
#include <optional>
#include <string>

#include "support/result.hpp"

namespace ordavin::gtk {

// commands::Handoff: an address to the desktop's default handler for its scheme, a directory to
// the file manager (selected in its parent folder), another path to the handler for its type, a
// named program started directly with the target as its one argument. Runs no shell.
Status open_with_system(const std::string& path, const std::optional<std::string>& program);

}  // namespace ordavin::gtk
