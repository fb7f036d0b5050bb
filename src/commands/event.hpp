#pragma once
// The `event` group's commands and the channel group's fetch command.
#include <memory>

#include "bridge/channels.hpp"
#include "bridge/events.hpp"
#include "bridge/registry.hpp"

namespace ordavin::commands {

// listen, unlisten, emit and emit_to; all asynchronous.
void add_event_commands(bridge::CommandGroup& group, std::shared_ptr<bridge::EventHub> hub);

// fetch: the parked message named by the channel id header, once.
void add_channel_commands(bridge::CommandGroup& group, std::shared_ptr<bridge::ChannelStore> store);

}  // namespace ordavin::commands
