/*
 * Turns capabilities into a table from command name to grant entries, and holds the tests that
 * match one entry against a caller. For each capability, derivation compiles the label globs and
 * URL patterns into one entry per origin, unites the expanded permissions, then copies those
 * entries into the row of every granted or denied command. The first bad pattern or reference ends
 * it with an error naming the capability, and a finished table must pass validation before it is
 * returned.
 */
#include "access/table.hpp"

#include <algorithm>

#include "support/names.hpp"

namespace ordavin::access {

namespace {

Result<std::vector<LabelGlob>> compile_globs(const std::vector<std::string>& patterns, std::string_view capability) {
  std::vector<LabelGlob> globs;
  globs.reserve(patterns.size());
  for (const std::string& pattern : patterns) {
    auto glob = LabelGlob::compile(pattern);
    if (!glob) return Error{"capability '" + std::string(capability) + "': " + glob.message()};
    globs.push_back(std::move(glob).value());
  }
  return globs;
}

// Appends the names not yet present and keeps first-seen order: {a, b} merged with {b, c} gives
// {a, b, c}.
void merge(std::vector<std::string>& into, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (std::find(into.begin(), into.end(), name) == into.end()) into.push_back(name);
  }
}

}  // namespace

bool AccessEntry::applies_to(const OriginClass& origin) const {
  if (!remote) return origin.is_local();
  return origin.is_remote() && remote->matches(origin.url());
}

bool AccessEntry::matches_labels(std::string_view window_label, std::string_view webview_label) const {
  const auto any = [](const std::vector<LabelGlob>& globs, std::string_view label) {
    return std::any_of(globs.begin(), globs.end(), [&](const LabelGlob& glob) { return glob.matches(label); });
  };
  // Either list is enough, and an empty list matches nothing. With windows {"main"} and no web
  // view globs, every web view inside "main" matches, whatever its own label.
  return any(webviews, webview_label) || any(windows, window_label);
}

Status CommandAccessTable::validate() const {
  for (const Rows* rows : {&allowed, &denied}) {
    for (const auto& [command, entries] : *rows) {
      if (entries.empty()) return Error{"access table: the row of '" + command + "' has no entry"};
      for (const AccessEntry& entry : entries) {
        if (entry.scope && !command_scopes.contains(*entry.scope)) {
          return Error{"access table: '" + command + "' refers to missing scope " + std::to_string(*entry.scope)};
        }
      }
    }
  }
  return {};
}

Capability program_capability() {
  Capability capability;
  capability.identifier = "main-window";
  capability.windows = {"main"};
  capability.local = true;
  capability.permissions = {"core:default", "shell:allow-open"};
  return capability;
}

Result<CommandAccessTable> derive_table(const Catalogue& catalogue, std::span<const Capability> capabilities) {
  CommandAccessTable table;
  for (const Capability& capability : capabilities) {
    auto windows = compile_globs(capability.windows, capability.identifier);
    if (!windows) return windows.error();
    auto webviews = compile_globs(capability.webviews, capability.identifier);
    if (!webviews) return webviews.error();

    // One entry per origin the capability names: local first, then each remote pattern.
    std::vector<AccessEntry> entries;
    // The glob lists are copied, not moved, because the remote entries below need them again.
    if (capability.local) entries.push_back(AccessEntry{std::nullopt, *windows, *webviews, std::nullopt});
    for (const std::string& pattern : capability.remote_urls) {
      auto compiled = UrlPattern::compile(pattern);
      if (!compiled) return Error{"capability '" + capability.identifier + "': " + compiled.message()};
      entries.push_back(AccessEntry{std::move(compiled).value(), *windows, *webviews, std::nullopt});
    }

    // The union of the capability's permissions, so a command named by two of them gets one row
    // entry per origin, not two.
    Expansion granted;
    for (const std::string& reference : capability.permissions) {
      auto expansion = catalogue.expand(reference);
      if (!expansion) return Error{"capability '" + capability.identifier + "': " + expansion.message()};
      merge(granted.allowed, expansion->allowed);
      merge(granted.denied, expansion->denied);
    }
    // Skipped only after the expansion, so a bad reference is still an error here. Going on would
    // let operator[] create rows with no entry, which validate() rejects.
    if (entries.empty()) continue;  // names no origin: grants nothing
    for (const std::string& command : granted.allowed) {
      // operator[] starts the row on first use. A later capability naming the same command appends
      // to it, so two capabilities with one origin each leave two entries.
      auto& row = table.allowed[command];
      row.insert(row.end(), entries.begin(), entries.end());
    }
    for (const std::string& command : granted.denied) {
      auto& row = table.denied[command];
      row.insert(row.end(), entries.begin(), entries.end());
    }
  }
  Status valid = table.validate();
  if (!valid) return valid.error();
  return table;
}

Result<CommandAccessTable> program_table() {
  const Capability capability = program_capability();
  return derive_table(Catalogue::builtin(), std::span(&capability, 1));
}

// The result for a plugin command is a view into `command` and lives no longer than its text.
// "plugin:shell|open" gives "shell"; without a bar, find() returns npos and the whole rest is the
// group.
std::string_view scope_group(std::string_view command) {
  if (command.substr(0, names::kPluginPrefix.size()) != names::kPluginPrefix) return kAppScopeGroup;
  const std::string_view rest = command.substr(names::kPluginPrefix.size());
  return rest.substr(0, rest.find('|'));
}

}  // namespace ordavin::access
