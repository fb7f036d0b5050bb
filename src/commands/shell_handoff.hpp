#pragma once
// The hand-off of the external open to the operating system. Declared here, implemented once
// per platform (src/win on Windows, src/gtk on Linux); it blocks the calling worker
// until the system has taken the target and waits for nothing after that.
#include <optional>
#include <string>

#include "support/result.hpp"

namespace ordavin::commands {

// Opens `path` (a web, mail or telephone address, or a file-system path) with the system's
// default handler, or, when `program` is given, starts that program (the name handed to the
// shell, e.g. "google-chrome") with `path` as its single argument. A failure carries the
// system's message and code: "{message} (os error {code})"; the caller adds its own prefix.
Status open_with_system(const std::string& path, const std::optional<std::string>& program);

}  // namespace ordavin::commands
