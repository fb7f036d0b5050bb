#pragma once
// The permission answers the user asked to keep: per origin and kind, in the profile's
// permissions.json (private to the user, written atomically), honoured after a restart. UI thread.
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "host/permission_store.hpp"

namespace ordavin::gtk {

// The answers of one browser context (its profile).
class PermissionAnswers {
 public:
  // Reads the answers kept in `profile_folder`. A file that cannot be read as answers is kept
  // under a name of its own and the answers start afresh. With no folder (a run whose profile
  // cannot be kept) the answers last for the run only.
  explicit PermissionAnswers(const std::string& profile_folder);

  // Keeps `answer` for every kind, and writes the answers out.
  void remember(const std::string& origin, const std::vector<std::string>& kinds, host::PermissionAnswer answer);

  // Allow when every kind is allowed, Block when any is blocked, else Ask.
  [[nodiscard]] host::PermissionAnswer remembered(const std::string& origin,
                                                  const std::vector<std::string>& kinds) const;

  [[nodiscard]] const host::PermissionStore& store() const { return store_; }

 private:
  void save() const;
  void set_aside(const std::string& why);

  std::string path_;  // empty: the answers are not kept
  host::PermissionStore store_;
};

// Gives `context` the answers kept in `profile_folder` (they live as long as the context), and
// has each of its new web processes learn the notification answers first: the page then sees
// them in Notification.permission and is not asked again.
void keep_permission_answers(WebKitWebContext* context, const std::string& profile_folder);

// The answers keep_permission_answers gave `context`; nullptr before.
[[nodiscard]] PermissionAnswers* permission_answers_of(WebKitWebContext* context);

}  // namespace ordavin::gtk
