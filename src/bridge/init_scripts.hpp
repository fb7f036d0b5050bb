#pragma once
// The scripts every document of a web view receives before its own, in this order: (the web
// view layer's message port), bridge global, transport (its page half; the keyed half follows it
// in the list, for the transport's own world), metadata, core bundle, the command
// groups' scripts in registration order, the page interface scripts (when that setting is on),
// then the web view's own extra scripts.
#include <string>
#include <string_view>
#include <vector>

#include "bridge/platform.hpp"
#include "host/webview.hpp"
#include "support/result.hpp"

namespace ordavin::bridge {

// The transport, in two halves rendered once per run; every web view gets the same texts. The
// page half encodes the page's calls in the page's world; the keyed half holds the run's key and
// sends them, from a script world of its own that no page script can reach.
struct TransportScripts {
  std::string page;
  std::string keyed;
};
Result<TransportScripts> render_transport_scripts(Platform os, std::string_view invoke_key);

// The scripts of the built-in groups that have one.
Result<host::InitScript> path_group_script(Platform os);
Result<host::InitScript> event_group_script();
Result<host::InitScript> window_group_script();

struct InitListSettings {
  Platform os = kNativePlatform;
  bool freeze_prototype = false;   // the manifest's prototype freezing
  bool with_global_api = false;    // the manifest's page interface global
  std::vector<std::string> page_interface_scripts;
};

struct WebviewScriptInput {
  std::string window_label;
  std::string webview_label;
  bool use_https_scheme = false;
  std::vector<host::InitScript> extra_scripts;
};

// Group scripts come already wrapped by the caller's registry, in registration order.
Result<std::vector<host::InitScript>> build_init_list(const InitListSettings& settings,
                                                      const TransportScripts& transport,
                                                      const std::vector<host::InitScript>& group_scripts,
                                                      const WebviewScriptInput& webview);

// "(function () { " + text + " })();"
std::string wrap_group_script(std::string_view text);

}  // namespace ordavin::bridge
