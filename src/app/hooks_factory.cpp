/*
 * Assembles what a web view needs to call host commands: a registry of command groups, the event
 * hub, the channel store and the page bridge. The work sits in a returned function that runs once
 * a host environment exists. Commands are registered first, then the bridge is built over the
 * registry, and finally bridge and events each add their part to one hooks object. Shared pointers
 * keep these parts alive for the callbacks that hold them.
 */
#include "app/hooks_factory.hpp"

#include <algorithm>
#include <thread>

#include "access/authority.hpp"
#include "app/context.hpp"
#include "app/startup.hpp"
#include "bridge/channels.hpp"
#include "bridge/event_wiring.hpp"
#include "bridge/events.hpp"
#include "bridge/page_bridge.hpp"
#include "commands/builtin.hpp"
#include "commands/event.hpp"

namespace ordavin::app {

app::HooksFactory page_bridge_hooks(AccessDeciderFactory decider_for, MoreCommands more_commands) {
  return [decider_for = std::move(decider_for),
          more_commands = std::move(more_commands)](app::HostEnvironment& env) -> Result<host::WebviewHooks> {
    host::Runtime& runtime = env.runtime;
    // hardware_concurrency() may return 0 when the count is unknown, which gives 2 threads here;
    // 16 cores give 4.
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4);
    // Holds the runtime by reference, so the runtime must outlive every copy of this function,
    // including those given to the registry and the hub.
    const host::PostToUi post = [&runtime](std::function<void()> task) { runtime.post(std::move(task)); };
    auto registry = std::make_shared<bridge::CommandRegistry>(post, std::make_shared<WorkerPool>(threads));
    auto events = std::make_shared<bridge::EventHub>(post);
    auto channels = std::make_shared<bridge::ChannelStore>();

    for (auto& plugin : env.builder.plugins) {
      bridge::CommandGroup group;
      group.name = std::string(plugin->name());
      plugin->register_commands(group);
      registry->register_group(std::move(group));
    }
    for (auto& group : commands::builtin_groups(env.context, runtime,
                                                commands::PathEnvironment::native(env.context.manifest.identifier),
                                                events, channels)) {
      registry->register_group(std::move(group));
    }
    // Optional, and run after the plugin and built-in groups. It gets the same channel store, so
    // its commands send through the channels the hooks below serve.
    if (more_commands) more_commands(*registry, channels, post);

    bridge::PageBridgeSettings settings;
    settings.scripts.os = kNativePlatform;
    settings.scripts.freeze_prototype = env.context.manifest.app.security.freezePrototype;
    settings.scripts.with_global_api = env.context.manifest.app.withGlobalApi;
    settings.transport = env.builder.transport_scripts;
    settings.invoke_key = env.builder.invoke_key;
    // The decider is made here from the context, so the access table must already be filled in.
    // `settings` is moved from and must be complete by now.
    auto bridge = std::make_shared<bridge::PageBridge>(std::move(settings), decider_for(env.context), registry);

    bridge->set_response_channel(
        [channels](const host::PageDocument& owner) { return bridge::response_channel_sender(channels, owner); });

    host::WebviewHooks hooks;
    bridge::PageBridge::install(bridge, hooks);
    bridge::attach_event_hooks(hooks, events, channels);
    return hooks;
  };
}

// The authority is built once and shared by all copies of the returned function, so copying the
// decider does not build it again.
bridge::AccessDecider program_access_decider(const host::Context& context) {
  auto authority = std::make_shared<const access::AccessAuthority>(context.access_table);
  return [authority](std::string_view command, std::string_view window, std::string_view webview,
                     std::string_view origin) { return authority->decide(command, window, webview, origin); };
}

app::HooksFactory program_hooks() { return page_bridge_hooks(program_access_decider); }

}  // namespace ordavin::app
