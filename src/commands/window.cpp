/*
 * Answers a page's questions about the live windows and web views, plus a request to toggle
 * maximize. Two functions build command groups whose handlers hold a reference to the runtime, so
 * the runtime must outlive the groups. On a call, a handler that addresses one window or web view
 * looks it up by label, reads the host object and turns the result into JSON. A failed lookup,
 * argument or host operation ends the handler early and reaches the page as error text. Nothing is
 * cached between calls, so each answer reflects the state at that moment.
 */
#include "commands/window.hpp"

#include "bridge/geometry_json.hpp"
#include "bridge/init_scripts.hpp"

namespace ordavin::commands {

using bridge::CommandCall;
using bridge::InvokeResponse;
using bridge::position_json;
using bridge::size_json;

namespace {

// Carries over just the message, so the wording of an Error made further down is what the page
// sees.
InvokeResponse fail(const Error& e) { return InvokeResponse::error_text(e.message); }

// The window a call addresses: its `label` argument, or the caller's own window.
Result<std::shared_ptr<host::Window>> target_window(host::Runtime& runtime, const CommandCall& call) {
  // Two layers are told apart here: a label that cannot be decoded is an error, while an absent
  // one leaves the inner optional empty and selects the caller. A call from window "main" without
  // a label reads "main"; with the label "other" it reads that window or fails with "window not
  // found", and does not fall back to "main".
  auto label = call.args().optional<std::string>("label");
  if (!label) return label.error();
  auto window = runtime.window(label->value_or(call.window_label));
  if (!window) return Error{"window not found"};
  return window;
}

// Same rules as target_window, but the default is the caller's web view label, which is kept apart
// from its window label.
Result<std::shared_ptr<host::Webview>> target_webview(host::Runtime& runtime, const CommandCall& call) {
  auto label = call.args().optional<std::string>("label");
  if (!label) return label.error();
  auto webview = runtime.webview(label->value_or(call.webview_label));
  if (!webview) return Error{"webview not found"};
  return webview;
}

// A getter on the addressed window.
template <class F>
bridge::CommandHandler window_getter(host::Runtime& runtime, F read) {
  // The handler outlives this function, so `read` is captured by copy and the runtime by
  // reference. The window is looked up on each call rather than at registration, so one that has
  // gone since then gives an error instead of a stale pointer. The shared pointer keeps the window
  // alive while `read` runs; the double dereference below goes through the Result, then through
  // that pointer.
  return [&runtime, read](const CommandCall& call) {
    auto window = target_window(runtime, call);
    if (!window) return fail(window.error());
    return InvokeResponse::ok(read(**window));
  };
}

// Having no monitor is a successful answer of null, not an error.
nlohmann::json optional_monitor(const std::optional<host::Monitor>& m) {
  return m ? monitor_json(*m) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json monitor_json(const host::Monitor& m) {
  // Both branches are spelled as json because the conditional operator needs one common type. The
  // nested braces become objects, as each inner list is a pair that starts with a string.
  return {{"name", m.name ? nlohmann::json(*m.name) : nlohmann::json(nullptr)},
          {"size", size_json(m.size)},
          {"position", position_json(m.position)},
          {"workArea", {{"position", position_json(m.work_position)}, {"size", size_json(m.work_size)}}},
          {"scaleFactor", m.scale_factor}};
}

bridge::CommandGroup window_group(host::Runtime& runtime) {
  bridge::CommandGroup g;
  g.name = "window";
  // The script is optional: without one the field keeps its default and the commands below are
  // still registered.
  if (auto script = bridge::window_group_script()) g.script = std::move(*script);

  // Takes no label, as it concerns the whole runtime. Starting from an explicit array makes the
  // answer [] when there are no windows; a default json value would be null.
  g.sync("get_all_windows", [&runtime](const CommandCall&) {
    nlohmann::json labels = nlohmann::json::array();
    for (const auto& w : runtime.windows()) labels.push_back(w->label());
    return InvokeResponse::ok(labels);
  });
  using W = host::Window;
  // From here on the simple getters differ just in the lambda that reads the window. It receives a
  // const reference and has no way to report failure, so reads that can fail, need further
  // arguments or change the window have handlers of their own below.
  g.sync("scale_factor", window_getter(runtime, [](const W& w) { return nlohmann::json(w.scale_factor()); }));
  g.sync("inner_position", window_getter(runtime, [](const W& w) { return position_json(w.inner_position()); }));
  g.sync("outer_position", window_getter(runtime, [](const W& w) { return position_json(w.outer_position()); }));
  g.sync("inner_size", window_getter(runtime, [](const W& w) { return size_json(w.inner_size()); }));
  g.sync("outer_size", window_getter(runtime, [](const W& w) { return size_json(w.outer_size()); }));
  g.sync("is_fullscreen", window_getter(runtime, [](const W& w) { return nlohmann::json(w.is_fullscreen()); }));
  g.sync("is_minimized", window_getter(runtime, [](const W& w) { return nlohmann::json(w.is_minimized()); }));
  g.sync("is_maximized", window_getter(runtime, [](const W& w) { return nlohmann::json(w.is_maximized()); }));
  g.sync("is_focused", window_getter(runtime, [](const W& w) { return nlohmann::json(w.is_focused()); }));
  g.sync("is_decorated", window_getter(runtime, [](const W& w) { return nlohmann::json(w.is_decorated()); }));
  g.sync("is_resizable", window_getter(runtime, [](const W& w) { return nlohmann::json(w.is_resizable()); }));
  g.sync("is_maximizable", window_getter(runtime, [](const W& w) { return nlohmann::json(w.is_maximizable()); }));
  g.sync("is_minimizable", window_getter(runtime, [](const W& w) { return nlohmann::json(w.is_minimizable()); }));
  g.sync("is_closable", window_getter(runtime, [](const W& w) { return nlohmann::json(w.is_closable()); }));
  g.sync("is_visible", window_getter(runtime, [](const W& w) { return nlohmann::json(w.is_visible()); }));
  g.sync("is_enabled", window_getter(runtime, [](const W& w) { return nlohmann::json(w.is_enabled()); }));
  g.sync("is_always_on_top", window_getter(runtime, [](const W& w) { return nlohmann::json(w.is_always_on_top()); }));
  g.sync("title", window_getter(runtime, [](const W& w) { return nlohmann::json(w.title()); }));
  // Two values reach the page: a theme other than Dark is reported as "light".
  g.sync("theme", window_getter(runtime, [](const W& w) {
    return nlohmann::json(w.theme() == host::Theme::Dark ? "dark" : "light");
  }));
  g.sync("current_monitor", window_getter(runtime, [](const W& w) { return optional_monitor(w.current_monitor()); }));
  g.sync("primary_monitor", window_getter(runtime, [](const W& w) { return optional_monitor(w.primary_monitor()); }));
  g.sync("available_monitors", window_getter(runtime, [](const W& w) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& m : w.available_monitors()) list.push_back(monitor_json(m));
    return list;
  }));
  // The window is resolved first, then x, then y, and the first failure decides the error text.
  // With both coordinates missing, the page hears about x.
  g.sync("monitor_from_point", [&runtime](const CommandCall& call) {
    auto window = target_window(runtime, call);
    if (!window) return fail(window.error());
    auto args = call.args();
    auto x = args.required<double>("x");
    if (!x) return fail(x.error());
    auto y = args.required<double>("y");
    if (!y) return fail(y.error());
    return InvokeResponse::ok(optional_monitor((*window)->monitor_from_point(*x, *y)));
  });
  // Written out instead of using window_getter because the position comes as a Result, whose error
  // has to be passed on.
  g.sync("cursor_position", [&runtime](const CommandCall& call) {
    auto window = target_window(runtime, call);
    if (!window) return fail(window.error());
    auto point = (*window)->cursor_position();
    if (!point) return fail(point.error());
    return InvokeResponse::ok(bridge::position_json(*point));
  });
  // Mobile notions; a desktop window has neither.
  g.sync("activity_name", window_getter(runtime, [](const W&) { return nlohmann::json(nullptr); }));
  g.sync("scene_identifier", window_getter(runtime, [](const W&) { return nlohmann::json(nullptr); }));
  // Unlike its neighbours this changes the window, so it goes through the non-const pointer.
  // Success carries no value and is answered with null.
  g.sync("internal_toggle_maximize", [&runtime](const CommandCall& call) {
    auto window = target_window(runtime, call);
    if (!window) return fail(window.error());
    if (Status s = (*window)->toggle_maximize(); !s) return fail(s.error());
    return InvokeResponse::ok(nullptr);
  });
  return g;
}

bridge::CommandGroup webview_group(host::Runtime& runtime) {
  bridge::CommandGroup g;
  g.name = "webview";
  // Each entry pairs the web view's label with that of its window, since one label alone would not
  // tell where the web view sits.
  g.sync("get_all_webviews", [&runtime](const CommandCall&) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& w : runtime.webviews()) list.push_back({{"windowLabel", w->window_label()}, {"label", w->label()}});
    return InvokeResponse::ok(list);
  });
  // The lookup is spelled out here because window_getter resolves windows, not web views.
  g.sync("webview_position", [&runtime](const CommandCall& call) {
    auto webview = target_webview(runtime, call);
    if (!webview) return fail(webview.error());
    return InvokeResponse::ok(position_json((*webview)->position()));
  });
  g.sync("webview_size", [&runtime](const CommandCall& call) {
    auto webview = target_webview(runtime, call);
    if (!webview) return fail(webview.error());
    return InvokeResponse::ok(size_json((*webview)->size()));
  });
  // Developer tools are off in this program, so there is nothing to toggle.
  g.sync("internal_toggle_devtools", [](const CommandCall&) { return InvokeResponse::ok(nullptr); });
  return g;
}

}  // namespace ordavin::commands
