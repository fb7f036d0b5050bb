#include "commands/builtin.hpp"

#include "bridge/init_scripts.hpp"
#include "commands/app.hpp"
#include "commands/event.hpp"
#include "commands/window.hpp"
#include "support/names.hpp"

namespace ordavin::commands {

std::string_view channel_group_word() {
  constexpr std::string_view name = names::kChannelFetchCommand;
  constexpr std::string_view rest = name.substr(names::kPluginPrefix.size());
  return rest.substr(0, rest.find('|'));
}

std::vector<bridge::CommandGroup> builtin_groups(const host::Context& context, host::Runtime& runtime,
                                                 PathEnvironment paths, std::shared_ptr<bridge::EventHub> events,
                                                 std::shared_ptr<bridge::ChannelStore> channels) {
  std::vector<bridge::CommandGroup> groups;
  groups.push_back(path_group(std::move(paths)));

  // listen, unlisten, emit and emit_to, with the unlisten helper as the group's page script.
  bridge::CommandGroup event;
  event.name = "event";
  if (auto script = bridge::event_group_script()) event.script = std::move(*script);
  add_event_commands(event, std::move(events));
  groups.push_back(std::move(event));

  groups.push_back(window_group(runtime));
  groups.push_back(webview_group(runtime));
  groups.push_back(app_group(context));

  // Host-side resources, images and native menus have no handlers on this host yet: their
  // granted commands answer "Command <word> not found".
  for (const char* name : {"resources", "image", "menu"}) {
    bridge::CommandGroup group;
    group.name = name;
    groups.push_back(std::move(group));
  }

  // The channel group. Its one command, channel-fetch (`fetch`), is the only command the access
  // check never refuses; it is dispatched from here like any other.
  bridge::CommandGroup channel;
  channel.name = std::string(channel_group_word());
  add_channel_commands(channel, std::move(channels));
  groups.push_back(std::move(channel));
  return groups;
}

}  // namespace ordavin::commands
