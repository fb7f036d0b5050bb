#pragma once
// The access check made for every page-to-host call: resolve the caller's access to the command
// under one lock, then decide (channel-fetch exemption, own-command rule, refusal text).
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/origin.hpp"
#include "access/table.hpp"

namespace ordavin::access {

struct Decision {
  bool allowed = false;
  std::string refusal;               // "Command {name} not allowed by ACL" when !allowed
  std::vector<AccessEntry> entries;  // the matching entries that travel with an allowed call
};

// "Command {name} not allowed by ACL", the name exactly as the page sent it.
std::string refusal_text(std::string_view command);

class AccessAuthority {
 public:
  explicit AccessAuthority(CommandAccessTable table, OriginPolicy policy = {});

  // Takes the lock, resolves access, reads the own-command flag, releases the lock, then applies
  // the decision (channel-fetch exemption, own-command rule) for one call.
  Decision decide(std::string_view command, std::string_view window_label,
                  std::string_view webview_label, std::string_view origin_url) const;

  // The matching entries in table order, or nothing for no access. Takes the lock.
  std::optional<std::vector<AccessEntry>> resolve(std::string_view command, std::string_view window_label,
                                                  std::string_view webview_label,
                                                  const OriginClass& origin) const;

  // Scope values for a command that asks for them: the values its entries' scope references name
  // and the values of its group (empty in this program). Takes the lock briefly.
  ScopeValues scope(std::string_view command, const std::vector<AccessEntry>& entries) const;

  [[nodiscard]] const OriginPolicy& origin_policy() const { return policy_; }

 private:
  mutable std::mutex mutex_;
  CommandAccessTable table_;
  OriginPolicy policy_;
};

}  // namespace ordavin::access
