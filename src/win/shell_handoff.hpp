#pragma once
// The external open's hand-off to the Windows shell: the glue's side of the shell group's seam
// (commands::Handoff), handed to the plugin by the entry points.
#include <optional>
#include <string>

#include "support/result.hpp"

namespace ordavin::host::win {

// commands::Handoff: an address or a file to the shell's default verb, a folder shown in the
// file manager selected in its parent, a named program started with the target as its one quoted
// argument.
Status open_with_system(const std::string& path, const std::optional<std::string>& program);

}  // namespace ordavin::host::win
