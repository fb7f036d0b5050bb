#pragma once
// The command access table: which host commands pages may call, from which origin class and in
// which windows and web views. Derived once from capabilities through the catalogue, then only read.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "access/catalogue.hpp"
#include "access/glob.hpp"
#include "access/origin.hpp"
#include "support/result.hpp"

namespace ordavin::access {

// One grant of one command.
struct AccessEntry {
  std::optional<UrlPattern> remote;  // empty: the grant is for local pages only
  std::vector<LabelGlob> windows;
  std::vector<LabelGlob> webviews;
  std::optional<std::uint64_t> scope;  // key into the command scope table

  // A local entry applies to local callers only; a remote one to remote callers whose URL matches.
  [[nodiscard]] bool applies_to(const OriginClass& origin) const;
  // A web view glob matches the web view label, or a window glob the window label.
  [[nodiscard]] bool matches_labels(std::string_view window_label, std::string_view webview_label) const;
};

// The allow and deny values of a scope.
struct ScopeValues {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// The group key that the application's own commands (names without "plugin:") use.
inline constexpr std::string_view kAppScopeGroup = "__app-acl__";

struct CommandAccessTable {
  using Rows = std::map<std::string, std::vector<AccessEntry>, std::less<>>;
  Rows allowed;  // full command name -> non-empty list of entries; byte order
  Rows denied;
  std::map<std::uint64_t, ScopeValues> command_scopes;
  std::map<std::string, ScopeValues, std::less<>> group_scopes;
  bool own_command_manifest = false;  // the application declares an access manifest for its commands

  // Every row non-empty and every scope reference naming a command scope.
  [[nodiscard]] Status validate() const;
};

// The grant from which rows are derived.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;   // label globs
  std::vector<std::string> webviews;  // label globs
  bool local = false;
  std::vector<std::string> remote_urls;  // URL patterns
  std::vector<std::string> permissions;  // catalogue references
};

// The program's one capability: the main window, local pages, `core:default` and `shell:allow-open`.
Capability program_capability();

// Expands every capability's permissions through the catalogue into table rows: one entry per
// origin (local, then each remote pattern) for each allowed command, the same for denied ones.
Result<CommandAccessTable> derive_table(const Catalogue& catalogue, std::span<const Capability> capabilities);

// The program's table: program_capability() derived through Catalogue::builtin().
Result<CommandAccessTable> program_table();

// The group key of a command name: the word between "plugin:" and the bar, or kAppScopeGroup.
std::string_view scope_group(std::string_view command);

}  // namespace ordavin::access
