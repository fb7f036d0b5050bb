#pragma once
// The test tool's application commands (names without "plugin:"): echo, bytes, stream and sleep. Only
// the harness registers them; the program never has them.
#include <functional>

#include "bridge/registry.hpp"

namespace ordavin::commands {

// Sends messages to a page channel and then releases it (the end marker). Supplied by the
// channels work; while unset, `stream` answers an error.
using PageChannelStream = std::function<Status(const bridge::CommandCall& call, std::uint32_t channel_id,
                                               std::uint32_t count, const bridge::Bytes& message)>;

void register_test_commands(bridge::CommandRegistry& registry, PageChannelStream stream = {});

}  // namespace ordavin::commands
