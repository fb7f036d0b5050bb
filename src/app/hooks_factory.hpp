#pragma once
// Builds the web view hooks of a run: the command registry (the application's plugins, then the
// built-in groups, then the test tool's commands when asked), the access check and the page
// bridge that joins them.
#include <memory>

#include "bridge/call_entry.hpp"
#include "host/hooks.hpp"

namespace ordavin::app {

// `decider_for` builds the access decision from the application context.
using AccessDeciderFactory = std::function<bridge::AccessDecider(const Context&)>;

host::HooksFactory page_bridge_hooks(AccessDeciderFactory decider_for);

// The program's access check: one authority over the context's command access table.
bridge::AccessDecider program_access_decider(const Context& context);

// page_bridge_hooks(program_access_decider): what the program and the harness use.
host::HooksFactory program_hooks();

}  // namespace ordavin::app
