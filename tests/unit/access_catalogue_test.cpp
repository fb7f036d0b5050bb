// The permission catalogue and the derivation of the command access table from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "access/catalogue.hpp"
#include "access/table.hpp"
#include "app/context.hpp"
#include "support/names.hpp"

namespace ordavin::access {
namespace {

// Pins the built-in permission catalogue and the access table built from it. The tests follow the
// data: groups and their commands, look-up of a reference such as "core:window:allow-title",
// expansion of permissions and sets into full command names, and finally the rows that
// derive_table() makes from capabilities. Broken sets and capabilities are built by hand, since
// the built-in catalogue must expand without errors. The expected counts and names depend on each
// other, so a change to the catalogue usually touches several tests.
TEST(Catalogue, SizeOfEveryGroup) {
  struct Row {
    const char* group;
    std::size_t commands, permissions, default_members;
  };
  // Each command brings an allow and a deny permission, so the third column is twice the second:
  // 78 window commands give 156. The last column counts the direct members of the default set.
  // "core" has no commands of its own, and its nine members are the default sets of other groups.
  const Row rows[] = {
      {"core", 0, 0, 9},          {"core:app", 15, 30, 8},   {"core:event", 4, 8, 4},
      {"core:image", 5, 10, 5},   {"core:menu", 22, 44, 22}, {"core:path", 8, 16, 8},
      {"core:resources", 1, 2, 1}, {"core:tray", 12, 24, 12}, {"core:webview", 18, 36, 4},
      {"core:window", 78, 156, 28}, {"shell", 5, 10, 1},
  };
  const Catalogue catalogue = Catalogue::builtin();
  // Together with the look-up of each of the eleven rows below, this shows that the catalogue has
  // no further group.
  ASSERT_EQ(catalogue.groups().size(), 11u);
  std::size_t commands = 0, permissions = 0, members = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.group);
    const CommandGroup* group = catalogue.group(row.group);
    // Has to stop the test, as the pointer is dereferenced on the next lines.
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->commands.size(), row.commands);
    EXPECT_EQ(group->permissions.size(), row.permissions);
    ASSERT_EQ(group->sets.size(), 1u);
    EXPECT_EQ(group->sets.at("default").members.size(), row.default_members);
    commands += group->commands.size();
    permissions += group->permissions.size();
    members += group->sets.at("default").members.size();
  }
  EXPECT_EQ(commands, 168u);
  EXPECT_EQ(permissions, 336u);
  // The 102 members are the 92 of the nine sets behind "core:default", the nine members of "core"
  // itself and the one of "shell".
  EXPECT_EQ(members, 102u);
}

TEST(Catalogue, EveryCommandHasItsAllowAndDenyPermission) {
  const Catalogue catalogue = Catalogue::builtin();
  for (const auto& [name, group] : catalogue.groups()) {
    // The set drops repeats, so a command listed twice makes it smaller than the list.
    std::set<std::string> words(group.commands.begin(), group.commands.end());
    EXPECT_EQ(words.size(), group.commands.size()) << name << " lists a command twice";
    for (const std::string& word : group.commands) {
      // Identifiers replace underscores with hyphens. If commands could contain hyphens as well,
      // "a_b" and "a-b" would both turn into "allow-a-b" and one permission would stand for two
      // commands.
      EXPECT_EQ(word.find('-'), std::string::npos) << word;
      auto allow = catalogue.expand(name + ":" + Catalogue::allow_identifier(word));
      auto deny = catalogue.expand(name + ":" + Catalogue::deny_identifier(word));
      ASSERT_TRUE(allow.ok()) << allow.message();
      ASSERT_TRUE(deny.ok()) << deny.message();
      const std::string command = Catalogue::command_name(name, word);
      // Each generated permission names exactly one command on one side. An extra command, or one
      // on the wrong side, would quietly widen or narrow every capability that uses it.
      EXPECT_EQ(allow->allowed, std::vector<std::string>{command});
      EXPECT_TRUE(allow->denied.empty());
      EXPECT_EQ(deny->denied, std::vector<std::string>{command});
      EXPECT_TRUE(deny->allowed.empty());
    }
  }
}

TEST(Catalogue, IdentifiersAndCommandNames) {
  EXPECT_EQ(Catalogue::allow_identifier("set_title"), "allow-set-title");
  EXPECT_EQ(Catalogue::deny_identifier("set_as_windows_menu_for_nsapp"), "deny-set-as-windows-menu-for-nsapp");
  // The "core:" part of a group name is dropped from its commands, while a group without it, such
  // as "shell", keeps its whole name.
  EXPECT_EQ(Catalogue::command_name("core:window", "title"), "plugin:window|title");
  EXPECT_EQ(Catalogue::command_name("shell", "open"), "plugin:shell|open");

  const Catalogue catalogue = Catalogue::builtin();
  // Ties the catalogue's spelling of this command to the constant in names.hpp, so renaming only
  // one of them fails here.
  auto version = catalogue.expand("core:app:allow-ordavin-version");
  ASSERT_TRUE(version.ok()) << version.message();
  EXPECT_EQ(version->allowed, std::vector<std::string>{std::string(names::kHostVersionCommand)});
  EXPECT_TRUE(catalogue.expand("core:app:deny-ordavin-version").ok());
}

TEST(Catalogue, LookUpSplitsAtTheLastColon) {
  const Catalogue catalogue = Catalogue::builtin();
  struct Case {
    const char* reference;
    const char* group;       // nullptr: the look-up fails
    const char* identifier;  // of the permission or set found
  };
  // Everything before the last colon is the group, because group names contain colons themselves:
  // "core:window:allow-title" splits into "core:window" and "allow-title". For
  // "core:window:allow-title:" the identifier is therefore empty and the look-up fails. Letter
  // case and hyphens must match exactly.
  const Case cases[] = {
      {"core:window:allow-title", "core:window", "allow-title"},
      {"core:default", "core", "default"},
      {"core:window:default", "core:window", "default"},
      {"shell:allow-open", "shell", "allow-open"},
      {"shell:deny-execute", "shell", "deny-execute"},
      {"allow-open", nullptr, nullptr},                // no group
      {"core:allow-title", nullptr, nullptr},          // the group `core` owns no commands
      {"window:allow-title", nullptr, nullptr},        // unknown group
      {"core:window:allow-set_title", nullptr, nullptr},  // underscores are hyphens in identifiers
      {"core:window:Allow-title", nullptr, nullptr},
      {"core:window:", nullptr, nullptr},
      {"core:window:allow-title:", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    auto found = catalogue.look_up(c.reference);
    if (c.group == nullptr) {
      EXPECT_FALSE(found.ok());
      if (!found.ok()) {
        // The message has to quote the whole reference, so that whoever wrote it can find the
        // wrong one in a list of permissions.
        EXPECT_NE(found.message().find(c.reference), std::string::npos) << found.message();
      }
      continue;
    }
    ASSERT_TRUE(found.ok()) << found.message();
    EXPECT_EQ(found->group->name, c.group);
    // The entry is a variant of pointers, to a permission or to a set. Both have an identifier, so
    // one generic lambda reads either.
    const std::string identifier = std::visit([](const auto* entry) { return entry->identifier; }, found->entry);
    EXPECT_EQ(identifier, c.identifier);
  }
}

TEST(Catalogue, CoreDefaultExpandsThroughTheNineGroupSetsInOrder) {
  const Catalogue catalogue = Catalogue::builtin();
  auto core = catalogue.expand("core:default");
  ASSERT_TRUE(core.ok()) << core.message();
  // The sum of the nine sets: 8 + 4 + 28 + 4 + 8 + 5 + 1 + 22 + 12 = 92.
  EXPECT_EQ(core->allowed.size(), 92u);
  EXPECT_TRUE(core->denied.empty());
  // Members in order: the path set first, the tray set last; within a set, its own order.
  EXPECT_EQ(core->allowed.front(), "plugin:path|resolve_directory");
  // The path set fills indexes 0 to 7, so index 8 is the first command of the event set. Expansion
  // keeps the order of the members. The derived table is sorted by name and would not show a
  // change of that order.
  EXPECT_EQ(core->allowed[8], "plugin:event|listen");
  EXPECT_EQ(core->allowed.back(), "plugin:tray|set_show_menu_on_left_click");

  // Per set: 8, 4, 28, 4, 8, 5, 1, 22 and 12 commands.
  const std::pair<const char*, std::size_t> sets[] = {
      {"core:path:default", 8}, {"core:event:default", 4},     {"core:window:default", 28},
      {"core:webview:default", 4}, {"core:app:default", 8},    {"core:image:default", 5},
      {"core:resources:default", 1}, {"core:menu:default", 22}, {"core:tray:default", 12},
  };
  for (const auto& [set, count] : sets) {
    auto expansion = catalogue.expand(set);
    ASSERT_TRUE(expansion.ok()) << expansion.message();
    EXPECT_EQ(expansion->allowed.size(), count) << set;
  }

  auto shell_default = catalogue.expand("shell:default");
  auto shell_open = catalogue.expand("shell:allow-open");
  ASSERT_TRUE(shell_default.ok() && shell_open.ok());
  // The default set of "shell" has the single member "allow-open", so both references must give
  // the same list.
  EXPECT_EQ(shell_default->allowed, shell_open->allowed);
  EXPECT_EQ(shell_open->allowed, std::vector<std::string>{"plugin:shell|open"});
}

TEST(Catalogue, ExpansionReportsBrokenSets) {
  // Builds a catalogue with the one group "core:demo", which has the command "ping", the
  // permission "allow-ping" and a default set with the given members. The permission holds the
  // bare word "ping", which expansion turns into "plugin:demo|ping". A member without a colon
  // means a permission of the same group, unlike in look_up(), where a bare "allow-open" fails.
  auto make = [](std::vector<std::string> members) {
    CommandGroup group;
    group.name = "core:demo";
    group.commands = {"ping"};
    group.permissions.emplace("allow-ping", Permission{"allow-ping", {"ping"}, {}});
    group.sets.emplace("default", PermissionSet{"default", std::move(members)});
    std::vector<CommandGroup> groups;
    groups.push_back(std::move(group));
    return Catalogue::from_groups(std::move(groups));
  };
  // The set contains itself by its full name. Building the catalogue still succeeds, and so it
  // does for the unknown member below. Both faults come out in expand(), so callers must check its
  // result even for a catalogue that was built without error.
  auto cyclic = make({"allow-ping", "core:demo:default"});
  ASSERT_TRUE(cyclic.ok());
  EXPECT_FALSE(cyclic->expand("core:demo:default").ok());

  auto dangling = make({"allow-ping", "allow-pong"});
  ASSERT_TRUE(dangling.ok());
  auto expanded = dangling->expand("core:demo:default");
  ASSERT_FALSE(expanded.ok());
  EXPECT_NE(expanded.message().find("allow-pong"), std::string::npos) << expanded.message();

  // A set naming a permission twice yields its command once.
  auto twice = make({"allow-ping", "allow-ping"});
  ASSERT_TRUE(twice.ok());
  EXPECT_EQ(twice->expand("core:demo:default")->allowed, std::vector<std::string>{"plugin:demo|ping"});

  std::vector<CommandGroup> duplicate(2);
  // Groups are looked up by name, so two with the same name are refused as soon as the catalogue
  // is built.
  duplicate[0].name = duplicate[1].name = "shell";
  EXPECT_FALSE(Catalogue::from_groups(std::move(duplicate)).ok());
}

// The 93 commands the main window's local pages may call, typed out here on their own.
const std::vector<std::string> kGranted = {
    "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name", "plugin:app|register_listener",
    "plugin:app|remove_listener", "plugin:app|supports_multiple_windows", "plugin:app|ordavin_version",
    "plugin:app|version",
    "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
    "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert",
    "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new",
    "plugin:menu|popup", "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at",
    "plugin:menu|set_accelerator", "plugin:menu|set_as_app_menu", "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu", "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked",
    "plugin:menu|set_enabled", "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
    "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute",
    "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve", "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template", "plugin:tray|set_icon_with_as_template", "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click", "plugin:tray|set_temp_dir_path", "plugin:tray|set_title",
    "plugin:tray|set_tooltip", "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews", "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position", "plugin:webview|webview_size",
    "plugin:window|activity_name", "plugin:window|available_monitors", "plugin:window|current_monitor",
    "plugin:window|cursor_position", "plugin:window|get_all_windows", "plugin:window|inner_position",
    "plugin:window|inner_size", "plugin:window|internal_toggle_maximize", "plugin:window|is_always_on_top",
    "plugin:window|is_closable", "plugin:window|is_decorated", "plugin:window|is_enabled",
    "plugin:window|is_focused", "plugin:window|is_fullscreen", "plugin:window|is_maximizable",
    "plugin:window|is_maximized", "plugin:window|is_minimizable", "plugin:window|is_minimized",
    "plugin:window|is_resizable", "plugin:window|is_visible", "plugin:window|monitor_from_point",
    "plugin:window|outer_position", "plugin:window|outer_size", "plugin:window|primary_monitor",
    "plugin:window|scale_factor", "plugin:window|scene_identifier", "plugin:window|theme",
    "plugin:window|title",
    "plugin:shell|open",
};

TEST(ProgramTable, RowsAreTheNinetyThreeGrantedCommandsInByteOrder) {
  // The 92 commands of "core:default" plus "plugin:shell|open".
  ASSERT_EQ(kGranted.size(), 93u);
  std::vector<std::string> expected = kGranted;
  // The table yields its rows in key order and the list above is grouped by plugin, so the list is
  // sorted before the two are compared. A key occurs once in the table, so a name typed twice in
  // the list would fail as well.
  std::sort(expected.begin(), expected.end());  // byte order: '_' sorts before the letters

  auto table = program_table();
  ASSERT_TRUE(table.ok()) << table.message();
  std::vector<std::string> rows;
  for (const auto& [name, entries] : table->allowed) rows.push_back(name);
  EXPECT_EQ(rows, expected);
}

// The decisions of the program's authority rest on this shape. No remote pattern means that remote
// pages are refused, the single glob "main" shuts out other windows, and the missing scope leaves
// scope() with nothing to return.
TEST(ProgramTable, EveryRowIsOneLocalEntryForTheMainWindow) {
  auto table = program_table();
  ASSERT_TRUE(table.ok()) << table.message();
  for (const auto& [name, entries] : table->allowed) {
    SCOPED_TRACE(name);
    ASSERT_EQ(entries.size(), 1u);
    const AccessEntry& entry = entries.front();
    EXPECT_FALSE(entry.remote.has_value());
    ASSERT_EQ(entry.windows.size(), 1u);
    EXPECT_EQ(entry.windows.front().text(), "main");
    EXPECT_TRUE(entry.webviews.empty());
    EXPECT_FALSE(entry.scope.has_value());
  }
  // The program refuses by having no row and not by denying. With the manifest flag off, its own
  // commands stay unchecked for local pages.
  EXPECT_TRUE(table->denied.empty());
  EXPECT_TRUE(table->command_scopes.empty());
  EXPECT_TRUE(table->group_scopes.empty());
  EXPECT_FALSE(table->own_command_manifest);
}

TEST(ProgramTable, TheApplicationContextCarriesIt) {
  // The host takes its table from this context, so a correct program_table() has no effect unless
  // build_context() passes it on.
  const host::Context context = app::build_context();
  EXPECT_EQ(context.access_table.allowed.size(), 93u);
  EXPECT_TRUE(context.access_table.allowed.contains("plugin:shell|open"));
  EXPECT_FALSE(context.access_table.allowed.contains("plugin:window|set_title"));
}

TEST(DeriveTable, RemoteOriginsDeniesAndMergedCapabilities) {
  const Catalogue catalogue = Catalogue::builtin();
  std::vector<Capability> capabilities(2);
  capabilities[0].identifier = "docs";
  capabilities[0].windows = {"main"};
  capabilities[0].webviews = {"panel-*"};
  capabilities[0].local = true;
  capabilities[0].remote_urls = {"https://*.example.com/*"};
  // The title permission is named twice here, directly and through the default set, and must still
  // count once per origin. Otherwise its row would hold five entries in place of three: two local
  // and two remote from this capability, and one from the second.
  capabilities[0].permissions = {"core:window:allow-title", "core:window:default", "shell:deny-open"};
  capabilities[1].identifier = "second";
  capabilities[1].windows = {"other"};
  capabilities[1].local = true;
  capabilities[1].permissions = {"core:window:allow-title"};

  auto table = derive_table(catalogue, capabilities);
  ASSERT_TRUE(table.ok()) << table.message();
  // The row count equals the size of the window default set. The shell deny adds no row on the
  // allowed side.
  EXPECT_EQ(table->allowed.size(), 28u);  // allow-title is also in the window default set
  const auto& title = table->allowed.at("plugin:window|title");
  // Entries follow the order of the capabilities, and within one the local entry precedes the
  // remote one. The indexes below depend on it.
  ASSERT_EQ(title.size(), 3u);  // local + remote from the first, local from the second
  EXPECT_FALSE(title[0].remote.has_value());
  ASSERT_TRUE(title[1].remote.has_value());
  EXPECT_EQ(title[1].remote->text(), "https://*.example.com/*");
  EXPECT_EQ(title[2].windows.front().text(), "other");
  ASSERT_EQ(table->denied.size(), 1u);
  // A deny is spread like a grant: one entry for local pages and one for the remote URL.
  EXPECT_EQ(table->denied.at("plugin:shell|open").size(), 2u);
}

TEST(DeriveTable, BadCapabilitiesAreErrorsThatNameThem) {
  const Catalogue catalogue = Catalogue::builtin();
  // Takes the capability by value and gives it a known identifier, then asks for both a failure
  // and a message with that name. The span presents this one object as a list of length one.
  const auto fails = [&](Capability capability) {
    capability.identifier = "broken";
    auto table = derive_table(catalogue, std::span(&capability, 1));
    return !table.ok() && table.message().find("broken") != std::string::npos;
  };
  Capability unknown;
  unknown.local = true;
  unknown.permissions = {"core:window:allow-fly"};
  EXPECT_TRUE(fails(unknown));
  // This capability and the next name no permission and so could grant nothing, yet a bad glob or
  // URL is still an error. Patterns are checked whether or not they end up in a row.
  Capability glob;
  glob.windows = {"main[0-"};
  EXPECT_TRUE(fails(glob));
  Capability url;
  url.remote_urls = {"not a url"};
  EXPECT_TRUE(fails(url));
}

}  // namespace
}  // namespace ordavin::access
