#pragma once
// The permission catalogue: the command groups, their host commands, an allow and a deny
// permission per command and one default set per group. Compiled in; capabilities are written
// in its vocabulary and expanded through it when the command access table is derived.
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/result.hpp"

namespace ordavin::access {

// An identifier and the command words of its own group that it allows and denies.
struct Permission {
  std::string identifier;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// An identifier and its members in order. A member without a colon names a permission of the
// set's own group; one with a colon is a full reference (`core:path:default`).
struct PermissionSet {
  std::string identifier;
  std::vector<std::string> members;
};

struct CommandGroup {
  std::string name;                   // `core`, `core:window`, `shell`, ...
  std::vector<std::string> commands;  // command words, lower snake case
  std::map<std::string, Permission, std::less<>> permissions;
  std::map<std::string, PermissionSet, std::less<>> sets;  // exactly `default` here
};

// The full host command names a reference stands for, each listed once, in expansion order.
struct Expansion {
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
};

class Catalogue {
 public:
  // The catalogue compiled into the program.
  static Catalogue builtin();

  // A catalogue of the given groups (for tests); fails on duplicate group names.
  static Result<Catalogue> from_groups(std::vector<CommandGroup> groups);

  using Entry = std::variant<const Permission*, const PermissionSet*>;
  struct Found {
    const CommandGroup* group;
    Entry entry;
  };
  // Splits `reference` at its last colon into group and identifier; `default` names the group's
  // default set, anything else one of its permissions.
  [[nodiscard]] Result<Found> look_up(std::string_view reference) const;

  // Expands a permission or a set (nested sets included) into host command names.
  [[nodiscard]] Result<Expansion> expand(std::string_view reference) const;

  [[nodiscard]] const CommandGroup* group(std::string_view name) const;
  [[nodiscard]] const std::map<std::string, CommandGroup, std::less<>>& groups() const { return groups_; }

  // The host command name of a word of a group: `plugin:<name>|<word>` for `core:<name>`,
  // `plugin:<group>|<word>` otherwise.
  static std::string command_name(std::string_view group, std::string_view word);
  // `allow-` / `deny-` and the word with underscores written as hyphens.
  static std::string allow_identifier(std::string_view word);
  static std::string deny_identifier(std::string_view word);

 private:
  std::map<std::string, CommandGroup, std::less<>> groups_;
};

}  // namespace ordavin::access
