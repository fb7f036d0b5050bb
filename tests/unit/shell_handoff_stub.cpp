// The unit tests link no platform layer; the shell plugin's tests hand it their own hand-off.
#include "commands/shell_handoff.hpp"

namespace ordavin::commands {

Status open_with_system(const std::string& /*path*/, const std::optional<std::string>& /*program*/) {
  return Error{"no system hand-off in the unit tests"};
}

}  // namespace ordavin::commands
