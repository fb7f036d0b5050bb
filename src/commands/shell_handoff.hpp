#pragma once
// The system half of the external open, one implementation per platform (src/host/gtk,
// src/host/win). Blocks the calling worker until the system has taken the target; never waits
// for the started program. No shell is involved.
#include <optional>
#include <string>

#include "support/result.hpp"

namespace ordavin::commands {

// Opens `path` with the system's default handler, or starts `program` with `path` as its single
// argument. A failure's message is "{system message} (os error {code})".
Status open_with_system(const std::string& path, const std::optional<std::string>& program);

}  // namespace ordavin::commands
