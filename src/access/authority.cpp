#include "access/authority.hpp"

#include "support/names.hpp"

namespace ordavin::access {

namespace {

// Resolution against the table; the caller holds the authority's lock.
std::optional<std::vector<AccessEntry>> resolve_in(const CommandAccessTable& table, std::string_view command,
                                                   std::string_view window_label, std::string_view webview_label,
                                                   const OriginClass& origin) {
  // A deny for the caller's origin class wins over any grant.
  if (const auto denied = table.denied.find(command); denied != table.denied.end()) {
    for (const AccessEntry& entry : denied->second) {
      if (entry.applies_to(origin)) return std::nullopt;
    }
  }
  // Exact, byte-for-byte name: no case folding, no trimming.
  const auto row = table.allowed.find(command);
  if (row == table.allowed.end()) return std::nullopt;
  std::vector<AccessEntry> kept;
  for (const AccessEntry& entry : row->second) {
    if (entry.applies_to(origin) && entry.matches_labels(window_label, webview_label)) kept.push_back(entry);
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

void append(std::vector<nlohmann::json>& into, const std::vector<nlohmann::json>& values) {
  into.insert(into.end(), values.begin(), values.end());
}

}  // namespace

std::string refusal_text(std::string_view command) {
  std::string text = "Command ";
  text.append(command).append(" not allowed by ACL");
  return text;
}

AccessAuthority::AccessAuthority(CommandAccessTable table, OriginPolicy policy)
    : table_(std::move(table)), policy_(std::move(policy)) {}

std::optional<std::vector<AccessEntry>> AccessAuthority::resolve(std::string_view command,
                                                                 std::string_view window_label,
                                                                 std::string_view webview_label,
                                                                 const OriginClass& origin) const {
  const std::lock_guard lock(mutex_);
  return resolve_in(table_, command, window_label, webview_label, origin);
}

Decision AccessAuthority::decide(std::string_view command, std::string_view window_label,
                                 std::string_view webview_label, std::string_view origin_url) const {
  // Classification reads only the immutable policy, so it stays outside the lock.
  const OriginClass origin = classify_origin(origin_url, policy_);
  std::optional<std::vector<AccessEntry>> resolved;
  bool own_command_manifest = false;
  {
    const std::lock_guard lock(mutex_);
    resolved = resolve_in(table_, command, window_label, webview_label, origin);
    own_command_manifest = table_.own_command_manifest;
  }

  bool checked = false;
  if (command.substr(0, names::kPluginPrefix.size()) == names::kPluginPrefix) {
    // Channel data belongs to the page that asked for it; fetching it is never refused.
    checked = command != names::kChannelFetchCommand;
  } else {
    // The application's own commands: unchecked for local pages unless it declares an access manifest.
    checked = origin.is_remote() || own_command_manifest;
  }

  Decision decision;
  if (checked && !resolved) {
    decision.refusal = refusal_text(command);
    return decision;
  }
  decision.allowed = true;
  if (resolved) decision.entries = std::move(*resolved);
  return decision;
}

ScopeValues AccessAuthority::scope(std::string_view command, const std::vector<AccessEntry>& entries) const {
  ScopeValues values;
  const std::lock_guard lock(mutex_);
  for (const AccessEntry& entry : entries) {
    if (!entry.scope) continue;
    if (const auto found = table_.command_scopes.find(*entry.scope); found != table_.command_scopes.end()) {
      append(values.allow, found->second.allow);
      append(values.deny, found->second.deny);
    }
  }
  if (const auto group = table_.group_scopes.find(scope_group(command)); group != table_.group_scopes.end()) {
    append(values.allow, group->second.allow);
    append(values.deny, group->second.deny);
  }
  return values;
}

}  // namespace ordavin::access
