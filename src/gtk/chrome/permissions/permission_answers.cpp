/*
 * Keeps the answers to permission requests per origin and kind, in memory and, when there is a
 * profile folder, in a JSON file there. The file is read once, at construction; after that the
 * store in memory is what counts, and each remembered answer writes the whole of it back. An empty
 * path_ is the one sign that nothing is to be written. The object hangs on the web context, where
 * the notification handler and permission_answers_of() reach it.
 */
#include "gtk/chrome/permissions/permission_answers.hpp"

#include <fcntl.h>
#include <cstdio>

#include <memory>
#include <string_view>

#include "gtk/protocol/callbacks.hpp"
#include "gtk/protocol/glib_handles.hpp"
#include "support/log.hpp"

namespace ordavin::gtk {
namespace {

using host::PermissionAnswer;

constexpr std::string_view kLogTarget = "ordavin::host::permissions";
constexpr const char* kStoreFile = "permissions.json";

constexpr const char* kAnswersKey = "ordavin-permission-answers";

using OriginList = std::unique_ptr<GList, decltype([](GList* list) {
                                     g_list_free_full(list, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
                                   })>;

// Prepending spares a walk to the list's end for each origin and leaves them in reverse order. No
// origins give a null list, which is GLib's empty list.
OriginList security_origins(const std::vector<std::string>& origins) {
  GList* list = nullptr;
  for (const auto& origin : origins) list = g_list_prepend(list, webkit_security_origin_new_for_uri(origin.c_str()));
  return OriginList(list);
}

void on_initialize_notification_permissions(WebKitWebContext* context, PermissionAnswers* answers) {
  OriginList allowed = security_origins(answers->store().origins("notifications", PermissionAnswer::Allow));
  OriginList blocked = security_origins(answers->store().origins("notifications", PermissionAnswer::Block));
  webkit_web_context_initialize_notification_permissions(context, allowed.get(), blocked.get());
}

}  // namespace

PermissionAnswers::PermissionAnswers(const std::string& profile_folder) {
  if (profile_folder.empty()) return;  // a run without a profile on disk keeps them in memory
  path_ = GCharHandle(g_build_filename(profile_folder.c_str(), kStoreFile, nullptr)).get();
  gchar* raw = nullptr;
  gsize size = 0;
  GErrorHandle error;
  const bool read = g_file_get_contents(path_.c_str(), &raw, &size, out(error));
  // Taken over before the result is looked at, so that the text is freed on every way out.
  GCharHandle text(raw);
  if (!read) {
    // A missing file is the normal first run: path_ stays set, and the first answer creates the
    // file.
    if (!g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) set_aside(error->message);
    return;
  }
  auto parsed = host::PermissionStore::parse(std::string_view(text.get(), size));
  if (parsed) {
    store_ = std::move(parsed).value();
  } else {
    set_aside(parsed.message());
  }
}

// Needs a non-empty path_, which remember() checks. The file is replaced as a whole, so a failed
// write leaves the earlier one; the answers stay in memory and go out with the next save.
void PermissionAnswers::save() const {
  const std::string text = store_.serialize();
  GErrorHandle error;
  if (!g_file_set_contents_full(path_.c_str(), text.data(), static_cast<gssize>(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, out(error))) {
    log::warn(kLogTarget, std::string("cannot keep the permission answers: ") + error->message);
  }
}

// A file that cannot be read as answers is kept under a name of its own, and the answers start
// afresh: nothing of it is lost, and it is not written over.
void PermissionAnswers::set_aside(const std::string& why) {
  GCharHandle aside(g_strdup_printf("%s.unreadable-%" G_GINT64_FORMAT, path_.c_str(), g_get_real_time()));
  // RENAME_NOREPLACE makes the rename fail, rather than overwrite, if the new name is already
  // taken.
  if (renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, aside.get(), RENAME_NOREPLACE) == 0) {
    log::warn(kLogTarget, "the permission answers in " + path_ + " cannot be read (" + why + "); kept as " +
                              aside.get() + ", starting afresh");
  } else {
    log::warn(kLogTarget, "the permission answers in " + path_ + " cannot be read (" + why +
                              ") nor set aside; answers of this run are not kept");
    // Without a path remember() no longer saves, so the unreadable file stays as it is.
    path_.clear();
  }
}

void PermissionAnswers::remember(const std::string& origin, const std::vector<std::string>& kinds,
                                 PermissionAnswer answer) {
  if (kinds.empty()) return;
  for (const auto& kind : kinds) store_.remember(origin, kind, answer);
  if (!path_.empty()) save();
}

PermissionAnswer PermissionAnswers::remembered(const std::string& origin, const std::vector<std::string>& kinds) const {
  // Without this, an empty list would pass the loop with all_allowed still true and come out as
  // Allow.
  if (kinds.empty()) return PermissionAnswer::Ask;
  bool all_allowed = true;
  for (const auto& kind : kinds) {
    PermissionAnswer answer = store_.answer(origin, kind);
    // One blocked kind settles the whole request. Otherwise every kind must be allowed: Allow and
    // Ask together give Ask.
    if (answer == PermissionAnswer::Block) return PermissionAnswer::Block;
    all_allowed = all_allowed && answer == PermissionAnswer::Allow;
  }
  return all_allowed ? PermissionAnswer::Allow : PermissionAnswer::Ask;
}

void keep_permission_answers(WebKitWebContext* context, const std::string& profile_folder) {
  auto* answers = attach(context, kAnswersKey, std::make_unique<PermissionAnswers>(profile_folder));
  connect<on_initialize_notification_permissions>(context, "initialize-notification-permissions", answers);
}

PermissionAnswers* permission_answers_of(WebKitWebContext* context) {
  return attached<PermissionAnswers>(context, kAnswersKey);
}

}  // namespace ordavin::gtk
