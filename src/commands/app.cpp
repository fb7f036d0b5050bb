#include "commands/app.hpp"

#include <mutex>
#include <set>
#include <tuple>

#include "app/context.hpp"
#include "bridge/channel_value.hpp"

namespace ordavin::commands {

namespace {

// Page channels registered for application-level events, per web view. This platform raises
// none of those events; the records let a page register and remove listeners as it expects.
struct AppListeners {
  std::mutex mutex;
  std::set<std::tuple<std::string, std::string, std::uint32_t>> entries;  // web view, event, channel id
};

}  // namespace

bridge::CommandGroup app_group(const app::Context& context) {
  using bridge::CommandCall;
  using bridge::InvokeResponse;
  auto fail = [](const Error& e) { return InvokeResponse::error_text(e.message); };

  const std::string version = context.package.version.to_string();
  const std::string name = context.package.name;
  const std::string identifier = context.manifest.identifier;
  const std::string bundle_type = manifest::bundle_type();
  auto listeners = std::make_shared<AppListeners>();

  bridge::CommandGroup group;
  group.name = "app";
  group.sync("version", [version](const CommandCall&) { return InvokeResponse::ok(version); });
  group.sync("name", [name](const CommandCall&) { return InvokeResponse::ok(name); });
  group.sync("ordavin_version", [](const CommandCall&) { return InvokeResponse::ok(ORDAVIN_VERSION); });
  group.sync("identifier", [identifier](const CommandCall&) { return InvokeResponse::ok(identifier); });
  group.sync("bundle_type", [bundle_type](const CommandCall&) { return InvokeResponse::ok(bundle_type); });
  group.sync("supports_multiple_windows", [](const CommandCall&) { return InvokeResponse::ok(true); });
  group.sync("register_listener", [listeners, fail](const CommandCall& call) {
    auto args = call.args();
    auto event = args.required<std::string>("event");
    if (!event) return fail(event.error());
    auto handler = args.required<bridge::ChannelRef>("handler");
    if (!handler) return fail(handler.error());
    std::lock_guard lock(listeners->mutex);
    listeners->entries.emplace(call.webview_label, *event, handler->id);
    return InvokeResponse::ok(nullptr);
  });
  group.sync("remove_listener", [listeners, fail](const CommandCall& call) {
    auto args = call.args();
    auto event = args.required<std::string>("event");
    if (!event) return fail(event.error());
    auto channel = args.required<std::uint32_t>("channelId");
    if (!channel) return fail(channel.error());
    std::lock_guard lock(listeners->mutex);
    listeners->entries.erase({call.webview_label, *event, *channel});
    return InvokeResponse::ok(nullptr);
  });
  return group;
}

}  // namespace ordavin::commands
