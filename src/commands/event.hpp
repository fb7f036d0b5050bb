#pragma once
// The `event` group's commands and the channel group's fetch command, and the test tool's page
// channel stream.
#include <memory>

#include "bridge/channels.hpp"
#include "bridge/events.hpp"
#include "bridge/registry.hpp"
#include "commands/test_commands.hpp"

namespace ordavin::commands {

// listen, unlisten, emit and emit_to; all asynchronous.
void add_event_commands(bridge::CommandGroup& group, std::shared_ptr<bridge::EventHub> hub);

// fetch: the parked message named by the channel id header, once.
void add_channel_commands(bridge::CommandGroup& group, std::shared_ptr<bridge::ChannelStore> store);

// Sends `count` messages to the calling page's channel, then releases it (end marker).
PageChannelStream page_channel_stream(std::shared_ptr<bridge::ChannelStore> store, host::PostToUi post_to_ui);

}  // namespace ordavin::commands
