/*
 * Turns compile-time tables of command words into a searchable catalogue and expands permission
 * references against it into full host command names. builtin() gives each word in the tables an
 * allow and a deny permission and hands the groups to from_groups(), which keys them by name.
 * expand() starts a recursive walk in which look_up() resolves a reference either to a permission,
 * whose words become command names, or to a set, whose members are walked in turn. Default sets
 * are tied to command words by spelling alone, so apart from the host-version entry, which is
 * checked at compile time, a mismatch surfaces only when the set is expanded.
 */
#include "access/catalogue.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "support/names.hpp"

namespace ordavin::access {

namespace {

using Words = std::span<const std::string_view>;

// The host-version command word comes from the shared name, so the catalogue and the bridge can
// never spell it differently (the catalogue test checks that the name is the app group's).
static_assert(names::kHostVersionCommand.starts_with(names::kPluginPrefix));
// Takes what follows the bar. If the name had no bar, find would return npos, the +1 would wrap to
// 0 and the word would be the whole name; the static assertion after the app group's default set
// would then stop the build.
constexpr std::string_view kHostVersionWord =
    names::kHostVersionCommand.substr(names::kHostVersionCommand.find('|') + 1);

// Compares character by character instead of building the identifier, so it can run inside a
// static assertion. For example, `ordavin_version` (15 characters) matches `allow-ordavin-version`
// (6 + 15 = 21).
constexpr bool is_allow_of(std::string_view identifier, std::string_view word) {
  constexpr std::string_view prefix = "allow-";
  // The exact length test keeps the indexing below in range and rejects identifiers with extra
  // text at the end. substr clamps its count, so an identifier shorter than the prefix is simply
  // unequal.
  if (identifier.substr(0, prefix.size()) != prefix || identifier.size() != prefix.size() + word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char expected = word[i] == '_' ? '-' : word[i];
    if (identifier[prefix.size() + i] != expected) return false;
  }
  return true;
}

// --- the compiled-in catalogue -------------------------------------------------------------------
// For each group: every command word it owns, and its default set's members in order.

constexpr std::array<std::string_view, 9> kCoreDefault = {
    "core:path:default",  "core:event:default",     "core:window:default",
    "core:webview:default", "core:app:default",     "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default",
};

// The size in the type has to be kept in step with the list. Too many words fail to compile, but
// too few leave empty words at the end, which builtin() would turn into permissions named `allow-`
// and `deny-`. The same holds for the other arrays here.
constexpr std::array<std::string_view, 15> kAppCommands = {
    "version",        "name",       kHostVersionWord,    "identifier", "bundle_type",
    "register_listener", "remove_listener", "supports_multiple_windows", "app_hide",
    "app_show",       "default_window_icon", "fetch_data_store_identifiers", "remove_data_store",
    "set_app_theme",  "set_dock_visibility",
};
// Grants the first eight app commands. The other seven, from `app_hide` on, still get permissions
// but must be referenced one by one.
constexpr std::array<std::string_view, 8> kAppDefault = {
    "allow-version",          "allow-name",           "allow-ordavin-version", "allow-identifier",
    "allow-bundle-type",      "allow-register-listener", "allow-remove-listener",
    "allow-supports-multiple-windows",
};
// Tied to position 2 of the default set, so moving that entry means changing this index too.
static_assert(is_allow_of(kAppDefault[2], kHostVersionWord), "host-version permission out of step with its command");

constexpr std::array<std::string_view, 4> kEventCommands = {"listen", "unlisten", "emit", "emit_to"};
constexpr std::array<std::string_view, 4> kEventDefault = {"allow-listen", "allow-unlisten", "allow-emit",
                                                           "allow-emit-to"};

// `new` also occurs in the menu and tray groups. The group becomes part of the command name, so
// `plugin:image|new` and `plugin:menu|new` stay distinct.
constexpr std::array<std::string_view, 5> kImageCommands = {"new", "from_bytes", "from_path", "rgba", "size"};
constexpr std::array<std::string_view, 5> kImageDefault = {"allow-new", "allow-from-bytes", "allow-from-path",
                                                           "allow-rgba", "allow-size"};

constexpr std::array<std::string_view, 22> kMenuCommands = {
    "new",         "append",        "prepend",          "insert",
    "remove",      "remove_at",     "items",            "get",
    "popup",       "create_default", "set_as_app_menu", "set_as_window_menu",
    "text",        "set_text",      "is_enabled",       "set_enabled",
    "set_accelerator", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked",
    "set_checked", "set_icon",
};
// Covers all 22 menu commands, including those that change a menu, so a command added above is
// granted by default only if it is added here as well.
constexpr std::array<std::string_view, 22> kMenuDefault = {
    "allow-new",         "allow-append",        "allow-prepend",          "allow-insert",
    "allow-remove",      "allow-remove-at",     "allow-items",            "allow-get",
    "allow-popup",       "allow-create-default", "allow-set-as-app-menu", "allow-set-as-window-menu",
    "allow-text",        "allow-set-text",      "allow-is-enabled",       "allow-set-enabled",
    "allow-set-accelerator", "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp",
    "allow-is-checked",  "allow-set-checked",   "allow-set-icon",
};

constexpr std::array<std::string_view, 8> kPathCommands = {
    "resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute",
};
constexpr std::array<std::string_view, 8> kPathDefault = {
    "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
    "allow-dirname",           "allow-extname", "allow-basename",  "allow-is-absolute",
};

constexpr std::array<std::string_view, 1> kResourcesCommands = {"close"};
constexpr std::array<std::string_view, 1> kResourcesDefault = {"allow-close"};

constexpr std::array<std::string_view, 12> kTrayCommands = {
    "new",         "get_by_id",  "remove_by_id",      "set_icon",
    "set_menu",    "set_tooltip", "set_title",        "set_visible",
    "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click",
};
constexpr std::array<std::string_view, 12> kTrayDefault = {
    "allow-new",         "allow-get-by-id",   "allow-remove-by-id",      "allow-set-icon",
    "allow-set-menu",    "allow-set-tooltip", "allow-set-title",         "allow-set-visible",
    "allow-set-temp-dir-path", "allow-set-icon-as-template", "allow-set-icon-with-as-template",
    "allow-set-show-menu-on-left-click",
};

constexpr std::array<std::string_view, 18> kWebviewCommands = {
    "get_all_webviews",        "webview_position",      "webview_size",
    "internal_toggle_devtools", "clear_all_browsing_data", "create_webview",
    "create_webview_window",   "print",                 "reparent",
    "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus",
    "set_webview_position",    "set_webview_size",      "set_webview_zoom",
    "webview_close",           "webview_hide",          "webview_show",
};
// Four of the 18 webview commands; creating, closing, moving or resizing a webview needs an
// explicit reference.
constexpr std::array<std::string_view, 4> kWebviewDefault = {
    "allow-get-all-webviews", "allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools",
};

constexpr std::array<std::string_view, 78> kWindowCommands = {
    // reading a window
    "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
    "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
    "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title",
    "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position",
    "theme", "is_always_on_top", "activity_name", "scene_identifier", "internal_toggle_maximize",
    // changing a window
    "center", "close", "create", "destroy", "hide", "maximize", "minimize", "request_user_attention",
    "set_always_on_bottom", "set_always_on_top", "set_background_color", "set_badge_count",
    "set_badge_label", "set_closable", "set_content_protected", "set_cursor_grab", "set_cursor_icon",
    "set_cursor_position", "set_cursor_visible", "set_decorations", "set_effects", "set_enabled",
    "set_focus", "set_focusable", "set_fullscreen", "set_icon", "set_ignore_cursor_events",
    "set_max_size", "set_maximizable", "set_min_size", "set_minimizable", "set_overlay_icon",
    "set_position", "set_progress_bar", "set_resizable", "set_shadow", "set_simple_fullscreen",
    "set_size", "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title",
    "set_title_bar_style", "set_visible_on_all_workspaces", "show", "start_dragging",
    "start_resize_dragging", "toggle_maximize", "unmaximize", "unminimize",
};
// Matches the 28 words of the first block of the window commands. The 50 in the second block, such
// as `set_title`, are left out and need a reference like `core:window:allow-set-title`.
constexpr std::array<std::string_view, 28> kWindowDefault = {
    "allow-get-all-windows", "allow-scale-factor",   "allow-inner-position",   "allow-outer-position",
    "allow-inner-size",      "allow-outer-size",     "allow-is-fullscreen",    "allow-is-minimized",
    "allow-is-maximized",    "allow-is-focused",     "allow-is-decorated",     "allow-is-resizable",
    "allow-is-maximizable",  "allow-is-minimizable", "allow-is-closable",      "allow-is-visible",
    "allow-is-enabled",      "allow-title",          "allow-current-monitor",  "allow-primary-monitor",
    "allow-monitor-from-point", "allow-available-monitors", "allow-cursor-position", "allow-theme",
    "allow-is-always-on-top", "allow-activity-name", "allow-scene-identifier",
    "allow-internal-toggle-maximize",
};

constexpr std::array<std::string_view, 5> kShellCommands = {"open", "execute", "spawn", "stdin_write", "kill"};
// Only `open` is granted by default; running or feeding a process takes an explicit permission.
constexpr std::array<std::string_view, 1> kShellDefault = {"allow-open"};

// The spans own nothing. They stay valid because the arrays they view have static storage
// duration.
struct GroupData {
  std::string_view name;
  Words commands;
  Words default_set;
};

// `core` owns no commands: its default set consists of full references to the nine `core:` groups,
// so expanding `core:default` yields their defaults together, 92 command names. `shell` is outside
// it and has to be referenced separately.
constexpr std::array<GroupData, 11> kGroups = {{
    {"core", {}, kCoreDefault},
    {"core:app", kAppCommands, kAppDefault},
    {"core:event", kEventCommands, kEventDefault},
    {"core:image", kImageCommands, kImageDefault},
    {"core:menu", kMenuCommands, kMenuDefault},
    {"core:path", kPathCommands, kPathDefault},
    {"core:resources", kResourcesCommands, kResourcesDefault},
    {"core:tray", kTrayCommands, kTrayDefault},
    {"core:webview", kWebviewCommands, kWebviewDefault},
    {"core:window", kWindowCommands, kWindowDefault},
    {"shell", kShellCommands, kShellDefault},
}};

// Reserved as an identifier: look_up() sends it to the group's sets and everything else to its
// permissions, so a permission with this name could not be reached.
constexpr std::string_view kDefaultSet = "default";
// The colon matters: with it, the group `core` itself is not taken for a prefixed name and keeps
// its full name.
constexpr std::string_view kCorePrefix = "core:";
// Sets nest only a level or two; the bound stops a reference cycle from recursing without end.
constexpr int kMaxSetDepth = 16;

// The mapping is not reversible: `a_b` and `a-b` give the same identifier. Words within one group
// must therefore still differ after the replacement, or the second one's permissions are dropped
// by emplace in builtin().
std::string permission_identifier(std::string_view prefix, std::string_view word) {
  std::string identifier(prefix);
  for (char c : word) identifier += c == '_' ? '-' : c;
  return identifier;
}

// Keeps the first occurrence and its position, so a name reached through two sets is listed once,
// in expansion order. The scan is linear, which suits lists of about a hundred names.
void add_once(std::vector<std::string>& names, std::string name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
}

}  // namespace

// For example, `core:window` and `set_title` give `plugin:window|set_title`, and `shell` and
// `open` give `plugin:shell|open`. Since the prefix is dropped, groups `core:x` and `x` would
// produce the same command names and should not coexist.
std::string Catalogue::command_name(std::string_view group, std::string_view word) {
  const std::string_view plugin =
      group.substr(0, kCorePrefix.size()) == kCorePrefix ? group.substr(kCorePrefix.size()) : group;
  std::string name(names::kPluginPrefix);
  name.append(plugin).append("|").append(word);
  return name;
}

std::string Catalogue::allow_identifier(std::string_view word) { return permission_identifier("allow-", word); }
std::string Catalogue::deny_identifier(std::string_view word) { return permission_identifier("deny-", word); }

Catalogue Catalogue::builtin() {
  std::vector<CommandGroup> groups;
  groups.reserve(kGroups.size());
  for (const GroupData& data : kGroups) {
    CommandGroup group;
    group.name = std::string(data.name);
    for (std::string_view word : data.commands) {
      group.commands.emplace_back(word);
      std::string allow = allow_identifier(word);
      std::string deny = deny_identifier(word);
      // Each permission carries the bare word, not the full command name; the group is added only
      // during expansion.
      group.permissions.emplace(allow, Permission{allow, {std::string(word)}, {}});
      group.permissions.emplace(deny, Permission{deny, {}, {std::string(word)}});
    }
    PermissionSet set{std::string(kDefaultSet), {}};
    // Members are copied unchecked. One that names no permission becomes an error from look_up()
    // when the set is expanded.
    for (std::string_view member : data.default_set) set.members.emplace_back(member);
    // The key is copied before the set is moved from, because a pair initialises its first member
    // before its second.
    group.sets.emplace(set.identifier, std::move(set));
    groups.push_back(std::move(group));
  }
  // Group names are distinct in the data above.
  return std::move(from_groups(std::move(groups))).value();
}

Result<Catalogue> Catalogue::from_groups(std::vector<CommandGroup> groups) {
  Catalogue catalogue;
  for (CommandGroup& group : groups) {
    // Copied first because the group is moved into the map, and the error text still needs the
    // name afterwards.
    std::string name = group.name;
    if (!catalogue.groups_.emplace(name, std::move(group)).second) {
      return Error{"permission catalogue: group '" + name + "' is listed twice"};
    }
  }
  return catalogue;
}

const CommandGroup* Catalogue::group(std::string_view name) const {
  const auto it = groups_.find(name);
  return it == groups_.end() ? nullptr : &it->second;
}

// The result points into this catalogue's maps, so the catalogue must outlive it.
Result<Catalogue::Found> Catalogue::look_up(std::string_view reference) const {
  // The last colon is the separator because group names may contain one: `core:path:default`
  // splits into group `core:path` and identifier `default`, while `core:default` gives group
  // `core`.
  const std::size_t colon = reference.rfind(':');
  if (colon == std::string_view::npos) {
    return Error{"permission '" + std::string(reference) + "' names no group (expected group:identifier)"};
  }
  const std::string_view group_name = reference.substr(0, colon);
  const std::string_view identifier = reference.substr(colon + 1);
  const CommandGroup* found = group(group_name);
  if (found == nullptr) {
    return Error{"permission '" + std::string(reference) + "': unknown group '" + std::string(group_name) + "'"};
  }
  if (identifier == kDefaultSet) {
    const auto set = found->sets.find(kDefaultSet);
    if (set == found->sets.end()) {
      return Error{"permission '" + std::string(reference) + "': group has no default set"};
    }
    return Found{found, &set->second};
  }
  const auto permission = found->permissions.find(identifier);
  if (permission == found->permissions.end()) {
    return Error{"permission '" + std::string(reference) + "': unknown identifier '" + std::string(identifier) +
                 "' in group '" + std::string(group_name) + "'"};
  }
  return Found{found, &permission->second};
}

namespace {

// Appends to `out` as it goes, so after a failure `out` may hold part of the result; expand()
// drops it in that case.
Status expand_into(const Catalogue& catalogue, std::string_view reference, int depth, Expansion& out) {
  // The first call has depth 0, so a set that includes itself is expanded at depths 0 to 16 and
  // refused at 17. The error ends the whole walk at once, without trying further members.
  if (depth > kMaxSetDepth) {
    return Error{"permission set '" + std::string(reference) + "' nests too deeply (a set includes itself?)"};
  }
  auto found = catalogue.look_up(reference);
  if (!found) return found.error();
  const CommandGroup& group = *found->group;
  if (const auto* permission = std::get_if<const Permission*>(&found->entry)) {
    // The allowed and denied lists are filled independently, so a name can end up in both; the
    // conflict is not settled here.
    for (const std::string& word : (*permission)->allow) add_once(out.allowed, Catalogue::command_name(group.name, word));
    for (const std::string& word : (*permission)->deny) add_once(out.denied, Catalogue::command_name(group.name, word));
    return {};
  }
  const PermissionSet& set = *std::get<const PermissionSet*>(found->entry);
  for (const std::string& member : set.members) {
    // Members of a group's own set name permissions of that group; a member with a colon is a full
    // reference to another group's permission or set.
    const std::string full = member.find(':') == std::string::npos ? group.name + ":" + member : member;
    Status expanded = expand_into(catalogue, full, depth + 1, out);
    if (!expanded) {
      // Each level adds its own set in front, so the message reads from the outermost set inwards:
      // `in set 'core:default': in set 'core:path:default': ...`.
      return Error{"in set '" + group.name + ":" + set.identifier + "': " + expanded.message()};
    }
  }
  return {};
}

}  // namespace

Result<Expansion> Catalogue::expand(std::string_view reference) const {
  Expansion expansion;
  Status expanded = expand_into(*this, reference, 0, expansion);
  if (!expanded) return expanded.error();
  return expansion;
}

}  // namespace ordavin::access
