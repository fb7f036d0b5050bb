#pragma once
// The permission answers the user asked to keep: per origin and kind, in the profile's
// permissions.json (private to the user, written atomically), honoured after a restart. UI thread.
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "host/permission_store.hpp"

namespace ordavin::gtk {

// Reads the answers kept in `profile_folder` once per run; later calls do nothing. A file that
// cannot be read as answers is kept under a name of its own and the answers start afresh. With
// no folder (a run whose profile cannot be kept) the answers last for the run only.
void load_permission_answers(const std::string& profile_folder);

// Keeps `answer` for every kind, and writes the answers out.
void remember_permission(const std::string& origin, const std::vector<std::string>& kinds,
                         host::PermissionAnswer answer);

// Allow when every kind is allowed, Block when any is blocked, else Ask.
[[nodiscard]] host::PermissionAnswer remembered_permission(const std::string& origin,
                                                           const std::vector<std::string>& kinds);

// Each new web process of `context` learns the notification answers first: the page then sees
// them in Notification.permission and is not asked again.
void share_notification_answers(WebKitWebContext* context);

}  // namespace ordavin::gtk
