#pragma once
// Builds the web view hooks of a run: the command registry (the application's plugins, then the
// built-in groups, then whatever the caller adds), the access check and the page bridge that
// joins them.
#include <memory>

#include "app/startup.hpp"
#include "bridge/call_entry.hpp"
#include "bridge/channels.hpp"
#include "bridge/registry.hpp"
#include "host/context.hpp"
#include "host/hooks.hpp"

namespace ordavin::app {

// `decider_for` builds the access decision from the application context.
using AccessDeciderFactory = std::function<bridge::AccessDecider(const host::Context&)>;

// Registers commands after the built-in groups (the test tool's, in the testing library).
using MoreCommands =
    std::function<void(bridge::CommandRegistry&, std::shared_ptr<bridge::ChannelStore>, host::PostToUi)>;

app::HooksFactory page_bridge_hooks(AccessDeciderFactory decider_for, MoreCommands more_commands = {});

// The program's access check: one authority over the context's command access table.
bridge::AccessDecider program_access_decider(const host::Context& context);

// page_bridge_hooks(program_access_decider): what the program uses.
app::HooksFactory program_hooks();

}  // namespace ordavin::app
