#pragma once
// The test tool's application commands (names without "plugin:"): echo, bytes, stream,
// streams_in_flight and sleep.
// They live in the testing library, which the harness and the tests link and the program does not.
#include <functional>
#include <memory>

#include "app/startup.hpp"
#include "bridge/channels.hpp"
#include "bridge/registry.hpp"
#include "host/hooks.hpp"

namespace ordavin::commands {

// Sends messages to a page channel and then releases it (the end marker); while unset, `stream`
// answers an error.
using PageChannelStream = std::function<Status(const bridge::CommandCall& call, std::uint32_t channel_id,
                                               std::uint32_t count, const bridge::Bytes& message)>;

void register_test_commands(bridge::CommandRegistry& registry, PageChannelStream stream = {});

// Sends `count` messages to the calling page's channel, then releases it (end marker).
PageChannelStream page_channel_stream(std::shared_ptr<bridge::ChannelStore> store, host::PostToUi post_to_ui);

// The program's hooks with the test commands added: what the harness runs with --test-commands.
app::HooksFactory hooks_with_test_commands();

}  // namespace ordavin::commands
