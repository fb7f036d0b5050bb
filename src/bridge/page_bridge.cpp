/*
 * Joins the web view hooks to the rest of the bridge. Script requests are built from the stored
 * settings and the registry's groups, while both kinds of page call, endpoint requests and frame
 * messages, end in the same call entry.
 */
#include "bridge/page_bridge.hpp"

#include "bridge/endpoint.hpp"

namespace ordavin::bridge {

// Members are set in declaration order: settings_ comes first so that entry_ can read its key, and
// registry_ copies the pointer before entry_ takes it by move.
PageBridge::PageBridge(PageBridgeSettings settings, AccessDecider decide, std::shared_ptr<CommandRegistry> registry)
    : settings_(std::move(settings)),
      registry_(registry),
      entry_(settings_.invoke_key, std::move(decide), std::move(registry)) {}

Result<std::vector<host::InitScript>> PageBridge::init_scripts(const std::string& window_label,
                                                               const std::string& webview_label,
                                                               bool use_https_scheme) const {
  WebviewScriptInput input;
  input.window_label = window_label;
  input.webview_label = webview_label;
  input.use_https_scheme = use_https_scheme;
  // The groups are asked on each call, so one registered later is in the next list built.
  return build_init_list(settings_.scripts, settings_.transport, registry_->group_scripts(), input);
}

void PageBridge::ipc_request(const std::shared_ptr<host::Webview>& webview, host::HttpRequest request,
                             host::Responder respond) const {
  handle_endpoint_request(webview, std::move(request), std::move(respond), entry_);
}

void PageBridge::frame_message(const std::shared_ptr<host::Webview>& webview, host::FrameMessage message) const {
  ResponseChannelSend channel;
  // Reads message.document before the next line moves the message away.
  if (response_channel_ && webview) channel = response_channel_(host::PageDocument{webview->label(), message.document});
  handle_frame_message(webview, std::move(message), entry_, channel);
}

void PageBridge::install(const std::shared_ptr<PageBridge>& bridge, host::WebviewHooks& hooks) {
  // Each hook holds its own shared pointer, which keeps the bridge alive as long as the hooks.
  hooks.init_scripts = [bridge](const std::string& window, const std::string& webview, bool https) {
    return bridge->init_scripts(window, webview, https);
  };
  hooks.ipc_request = [bridge](std::shared_ptr<host::Webview> webview, host::HttpRequest request,
                               host::Responder respond) {
    bridge->ipc_request(webview, std::move(request), std::move(respond));
  };
  hooks.frame_message = [bridge](std::shared_ptr<host::Webview> webview, host::FrameMessage message) {
    bridge->frame_message(webview, std::move(message));
  };
}

}  // namespace ordavin::bridge
