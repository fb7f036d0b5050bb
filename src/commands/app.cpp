/*
 * Builds the command group that tells a page about the application. The facts are read from the
 * context once, when the group is built, and each handler answers from its own copy. The two
 * listener commands check their arguments and answer null.
 */
#include "commands/app.hpp"

#include "bridge/channel_value.hpp"
#include "host/context.hpp"

namespace ordavin::commands {

bridge::CommandGroup app_group(const host::Context& context) {
  using bridge::CommandCall;
  using bridge::InvokeResponse;
  auto fail = [](const Error& e) { return InvokeResponse::error_text(e.message); };

  // These are copies because the handlers can run after this function has returned; capturing
  // `context` by reference would tie them to its lifetime.
  const std::string version = context.package.version.to_string();
  const std::string name = context.package.name;
  const std::string identifier = context.manifest.identifier;
  const std::string bundle_type = manifest::bundle_type();

  bridge::CommandGroup group;
  group.name = "app";
  group.sync("version", [version](const CommandCall&) { return InvokeResponse::ok(version); });
  group.sync("name", [name](const CommandCall&) { return InvokeResponse::ok(name); });
  group.sync("ordavin_version", [](const CommandCall&) { return InvokeResponse::ok(ORDAVIN_VERSION); });
  group.sync("identifier", [identifier](const CommandCall&) { return InvokeResponse::ok(identifier); });
  group.sync("bundle_type", [bundle_type](const CommandCall&) { return InvokeResponse::ok(bundle_type); });
  group.sync("supports_multiple_windows", [](const CommandCall&) { return InvokeResponse::ok(true); });
  // Listeners of application-level events: this platform raises none of those events, so a
  // page's registration and removal are checked and answered, and nothing is kept.
  group.sync("register_listener", [fail](const CommandCall& call) {
    // Arguments are read in turn and the first failure is answered, so when both are missing the
    // page hears about `event`.
    auto args = call.args();
    auto event = args.required<std::string>("event");
    if (!event) return fail(event.error());
    auto handler = args.required<bridge::ChannelRef>("handler");
    if (!handler) return fail(handler.error());
    return InvokeResponse::ok(nullptr);
  });
  group.sync("remove_listener", [fail](const CommandCall& call) {
    auto args = call.args();
    auto event = args.required<std::string>("event");
    if (!event) return fail(event.error());
    // Removal takes a plain number where registration takes a channel reference. No lookup
    // follows, so an id that was never registered succeeds too.
    auto channel = args.required<std::uint32_t>("channelId");
    if (!channel) return fail(channel.error());
    return InvokeResponse::ok(nullptr);
  });
  return group;
}

}  // namespace ordavin::commands
