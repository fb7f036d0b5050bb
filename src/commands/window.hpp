#pragma once
// The `window` and `webview` command groups: reading the live windows and web views. They run
// on the UI thread, where the runtime's windows may be touched.
#include "bridge/registry.hpp"
#include "host/hooks.hpp"

namespace ordavin::commands {

nlohmann::json monitor_json(const host::Monitor& monitor);

bridge::CommandGroup window_group(host::Runtime& runtime);
bridge::CommandGroup webview_group(host::Runtime& runtime);

}  // namespace ordavin::commands
