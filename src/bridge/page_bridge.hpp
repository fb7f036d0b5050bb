#pragma once
// The page bridge of one run: the scripts every web view receives, and both transports into the
// call entry. The platform layer reaches it through the web view hooks.
#include <memory>
#include <string>
#include <vector>

#include "bridge/call_entry.hpp"
#include "bridge/fallback.hpp"
#include "bridge/init_scripts.hpp"
#include "bridge/registry.hpp"
#include "host/hooks.hpp"

namespace ordavin::bridge {

struct PageBridgeSettings {
  InitListSettings scripts;
  TransportScripts transport;  // rendered once per run, the key in its keyed half
  std::string invoke_key;
};

class PageBridge {
 public:
  PageBridge(PageBridgeSettings settings, AccessDecider decide, std::shared_ptr<CommandRegistry> registry);

  [[nodiscard]] Result<std::vector<host::InitScript>> init_scripts(const std::string& window_label,
                                                                   const std::string& webview_label,
                                                                   bool use_https_scheme) const;
  void ipc_request(const std::shared_ptr<host::Webview>& webview, host::HttpRequest request,
                   host::Responder respond) const;
  void frame_message(const std::shared_ptr<host::Webview>& webview, host::FrameMessage message) const;

  // Large fallback results go through a response channel once the channels part sets this. It
  // makes the sender for one document, which alone may fetch what the channel parks.
  using ResponseChannelFor = std::function<ResponseChannelSend(const host::PageDocument& owner)>;
  void set_response_channel(ResponseChannelFor channel_for) { response_channel_ = std::move(channel_for); }

  [[nodiscard]] CallEntry& call_entry() { return entry_; }
  [[nodiscard]] const std::shared_ptr<CommandRegistry>& registry() const { return registry_; }

  // Sets the init_scripts, ipc_request and frame_message hooks to this bridge.
  static void install(const std::shared_ptr<PageBridge>& bridge, host::WebviewHooks& hooks);

 private:
  PageBridgeSettings settings_;
  std::shared_ptr<CommandRegistry> registry_;
  CallEntry entry_;
  ResponseChannelFor response_channel_;
};

}  // namespace ordavin::bridge
