#include "bridge/init_scripts.hpp"

#include "access/origin.hpp"
#include "bridge/endpoint.hpp"
#include "bridge/js_value.hpp"
#include "bridge/script_template.hpp"

namespace ordavin::bridge {

namespace js {
// Without extern each of these would be a separate, empty constant private to this source file,
// and the templates would render from nothing.
extern const std::string_view kJsBridgeGlobal;
extern const std::string_view kJsTransport;
extern const std::string_view kJsKeyedTransport;
extern const std::string_view kJsMessageEncoder;
extern const std::string_view kJsMetadata;
extern const std::string_view kJsCoreBundle;
extern const std::string_view kJsPattern;
extern const std::string_view kJsDispatch;
extern const std::string_view kJsCore;
extern const std::string_view kJsEventDispatch;
extern const std::string_view kJsPathConstants;
extern const std::string_view kJsEventHelper;
extern const std::string_view kJsUnregisterListener;
extern const std::string_view kJsDragRegion;
}  // namespace js

Result<TransportScripts> render_transport_scripts(Platform os, std::string_view invoke_key) {
  auto page = ScriptTemplate(js::kJsTransport).raw("message_encoder", std::string(js::kJsMessageEncoder)).render();
  if (!page) return page.error();
  auto keyed = ScriptTemplate(js::kJsKeyedTransport)
                   .value("endpoint_origins", {{"plain", access::scheme_origin(kEndpointScheme, os, false)},
                                               {"secure", access::scheme_origin(kEndpointScheme, os, true)}})
                   .value("invoke_key", std::string(invoke_key))
                   .render();
  if (!keyed) return keyed.error();
  return TransportScripts{std::move(*page), std::move(*keyed)};
}

Result<host::InitScript> path_group_script(Platform os) {
  auto text = ScriptTemplate(js::kJsPathConstants)
                  .value("sep", std::string(path_separator(os)))
                  .value("delimiter", std::string(path_delimiter(os)))
                  .render();
  if (!text) return text.error();
  return host::InitScript{std::move(*text), false};
}

Result<host::InitScript> event_group_script() {
  auto text = ScriptTemplate(js::kJsEventHelper).raw("unregister_listener", std::string(js::kJsUnregisterListener)).render();
  if (!text) return text.error();
  return host::InitScript{std::move(*text), false};
}

// Nothing is rendered, so this cannot fail; the Result matches the other group script functions.
Result<host::InitScript> window_group_script() { return host::InitScript{std::string(js::kJsDragRegion), false}; }

// The function scope keeps the text's var and function declarations from becoming globals. The
// text must not end in a line comment without a newline, since the closing part follows on the
// same line.
std::string wrap_group_script(std::string_view text) {
  std::string out = "(function () { ";
  out += text;
  out += " })();";
  return out;
}

namespace {

Result<std::string> render_core_bundle(const InitListSettings& settings, bool use_https_scheme) {
  auto pattern = ScriptTemplate(js::kJsPattern).value("pattern", {{"pattern", "brownfield"}}).render();
  if (!pattern) return pattern.error();
  auto dispatch = ScriptTemplate(js::kJsDispatch).value("isolation_origin", "").render();
  if (!dispatch) return dispatch.error();
  const auto form = access::scheme_origin_form(settings.os, use_https_scheme);
  auto core =
      ScriptTemplate(js::kJsCore).value("scheme_origin_form", {{"before", form.before}, {"after", form.after}}).render();
  if (!core) return core.error();
  return ScriptTemplate(js::kJsCoreBundle)
      .raw("freeze_prototype", settings.freeze_prototype ? "Object.freeze(Object.prototype);" : "")
      .raw("pattern", std::move(*pattern))
      .raw("dispatch", std::move(*dispatch))
      .raw("core", std::move(*core))
      .raw("event_dispatch", std::string(js::kJsEventDispatch))
      .render();
}

}  // namespace

Result<std::vector<host::InitScript>> build_init_list(const InitListSettings& settings,
                                                      const TransportScripts& transport,
                                                      const std::vector<host::InitScript>& group_scripts,
                                                      const WebviewScriptInput& webview) {
  std::vector<host::InitScript> list;
  list.push_back({std::string(js::kJsBridgeGlobal), true});
  list.push_back({transport.page, true});
  // The world must be named here: left out, the keyed half would get the same default as the other
  // entries and lose its separation from page scripts.
  list.push_back({transport.keyed, true, host::InitScript::World::Transport});

  // Plain JSON string literals here, not the parse form.
  auto metadata = ScriptTemplate(js::kJsMetadata)
                      .raw("window_label", json_string_literal(webview.window_label))
                      .raw("webview_label", json_string_literal(webview.webview_label))
                      .render();
  if (!metadata) return metadata.error();
  list.push_back({std::move(*metadata), true});

  auto core = render_core_bundle(settings, webview.use_https_scheme);
  if (!core) return core.error();
  list.push_back({std::move(*core), true});

  // Copied whole, so each group script keeps the flag and world it came with, as do the extra
  // scripts below.
  for (const auto& script : group_scripts) list.push_back(script);

  // With the setting off, interface scripts are left out even if the settings carry some.
  if (settings.with_global_api) {
    for (const auto& text : settings.page_interface_scripts) list.push_back({text, true});
  }
  for (const auto& script : webview.extra_scripts) list.push_back(script);
  return list;
}

}  // namespace ordavin::bridge
