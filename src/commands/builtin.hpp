#pragma once
// The host's built-in command groups, in registration order: path, event, window, webview, app,
// resources, image, menu, channel.
#include <vector>

#include "bridge/registry.hpp"
#include "commands/path.hpp"
#include "host/hooks.hpp"

namespace ordavin::commands {

// The channel group's word, as in the channel-fetch command `plugin:<word>|fetch`.
std::string_view channel_group_word();

std::vector<bridge::CommandGroup> builtin_groups(const app::Context& context, host::Runtime& runtime,
                                                 PathEnvironment paths);

}  // namespace ordavin::commands
