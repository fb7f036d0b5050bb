#pragma once
// The host's built-in command groups, in registration order: path, event, window, webview, app,
// resources, image, menu, channel.
#include <vector>

#include "bridge/channels.hpp"
#include "bridge/events.hpp"
#include "bridge/registry.hpp"
#include "commands/path.hpp"
#include "host/context.hpp"
#include "host/hooks.hpp"

namespace ordavin::commands {

// The channel group's word, as in the channel-fetch command `plugin:<word>|fetch`.
std::string_view channel_group_word();

// `events` serves the event group, `channels` the channel group's fetch.
std::vector<bridge::CommandGroup> builtin_groups(const host::Context& context, host::Runtime& runtime,
                                                 PathEnvironment paths, std::shared_ptr<bridge::EventHub> events,
                                                 std::shared_ptr<bridge::ChannelStore> channels);

}  // namespace ordavin::commands
