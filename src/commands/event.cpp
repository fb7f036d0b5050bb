/*
 * Connects page commands to the event hub and the channel store. An event handler reads its
 * arguments one by one, answers with the first error it meets, and otherwise passes the values to
 * the hub and turns the outcome into a response. The handlers capture their shared_ptr by value,
 * which keeps the hub and the store alive for as long as the commands exist.
 */
#include "commands/event.hpp"

namespace ordavin::commands {

using bridge::CommandCall;
using bridge::EventName;
using bridge::EventTarget;
using bridge::InvokeResponse;

namespace {

InvokeResponse fail(const Error& e) { return InvokeResponse::error_text(e.message); }
// A success that carries no value is answered with null.
InvokeResponse done(const Status& s) { return s ? InvokeResponse::ok(nullptr) : fail(s.error()); }

}  // namespace

void add_event_commands(bridge::CommandGroup& group, std::shared_ptr<bridge::EventHub> hub) {
  group.async("listen", [hub](const CommandCall& call) {
    auto args = call.args();
    auto event = args.required<EventName>("event");
    if (!event) return fail(event.error());
    auto target = args.required<EventTarget>("target");
    if (!target) return fail(target.error());
    auto handler = args.required<std::uint32_t>("handler");
    if (!handler) return fail(handler.error());
    // The listener is registered for the calling document as well as its webview. The page gets
    // back an id, which unlisten takes as `eventId`.
    auto id = hub->listen(call.webview, host::caller_document(call.webview_label, call.request.document),
                          event->value, *target, *handler);
    if (!id) return fail(id.error());
    return InvokeResponse::ok(*id);
  });

  group.async("unlisten", [hub](const CommandCall& call) {
    auto args = call.args();
    auto event = args.required<EventName>("event");
    if (!event) return fail(event.error());
    auto id = args.required<std::uint32_t>("eventId");
    if (!id) return fail(id.error());
    // No outcome is checked here, so the page gets null even when the id matches no listener.
    hub->unlisten(call.webview_label, event->value, *id);
    return InvokeResponse::ok(nullptr);
  });

  group.async("emit", [hub](const CommandCall& call) {
    auto args = call.args();
    auto event = args.required<EventName>("event");
    if (!event) return fail(event.error());
    // A missing payload is not an error: value_or() below sends null in its place. One that is
    // present but cannot be read still fails.
    auto payload = args.optional<nlohmann::json>("payload");
    if (!payload) return fail(payload.error());
    return done(hub->emit(event->value, payload->value_or(nullptr)));
  });

  group.async("emit_to", [hub](const CommandCall& call) {
    // The target is read before the event, so when both are wrong the error is about the target.
    auto args = call.args();
    auto target = args.required<EventTarget>("target");
    if (!target) return fail(target.error());
    auto event = args.required<EventName>("event");
    if (!event) return fail(event.error());
    auto payload = args.optional<nlohmann::json>("payload");
    if (!payload) return fail(payload.error());
    return done(hub->emit_to(*target, event->value, payload->value_or(nullptr)));
  });
}

void add_channel_commands(bridge::CommandGroup& group, std::shared_ptr<bridge::ChannelStore> store) {
  // Cheap (one map removal): it answers on the UI thread.
  group.sync("fetch", [store](const CommandCall& call) {
    // The channel id comes from the request headers, so this command reads no arguments.
    return bridge::fetch_channel_data(*store, host::caller_document(call.webview_label, call.request.document),
                                      call.request.headers);
  });
}

}  // namespace ordavin::commands
