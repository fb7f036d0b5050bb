#include "gtk/chrome/permissions/permission_answers.hpp"

#include <fcntl.h>
#include <cstdio>

#include <memory>
#include <string_view>

#include "gtk/protocol/glib_handles.hpp"
#include "support/log.hpp"

namespace ordavin::gtk {
namespace {

using host::PermissionAnswer;

constexpr std::string_view kLogTarget = "ordavin::host::permissions";
constexpr const char* kStoreFile = "permissions.json";

struct Answers {
  std::string path;
  host::PermissionStore store;

  void save() const {
    const std::string text = store.serialize();
    GErrorHandle error;
    if (!g_file_set_contents_full(path.c_str(), text.data(), static_cast<gssize>(text.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0600, out(error))) {
      log::warn(kLogTarget, std::string("cannot keep the permission answers: ") + error->message);
    }
  }
};

Answers* g_answers = nullptr;  // UI thread

// A file that cannot be read as answers is kept under a name of its own, and the answers start
// afresh: nothing of it is lost, and it is not written over.
void set_aside(const std::string& path, const std::string& why) {
  GCharHandle aside(g_strdup_printf("%s.unreadable-%" G_GINT64_FORMAT, path.c_str(), g_get_real_time()));
  if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.get(), RENAME_NOREPLACE) == 0) {
    log::warn(kLogTarget, "the permission answers in " + path + " cannot be read (" + why + "); kept as " +
                              aside.get() + ", starting afresh");
  } else {
    log::warn(kLogTarget, "the permission answers in " + path + " cannot be read (" + why +
                              ") nor set aside; answers of this run are not kept");
    g_answers->path.clear();
  }
}

using OriginList = std::unique_ptr<GList, decltype([](GList* list) {
                                     g_list_free_full(list, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
                                   })>;

OriginList security_origins(const std::vector<std::string>& origins) {
  GList* list = nullptr;
  for (const auto& origin : origins) list = g_list_prepend(list, webkit_security_origin_new_for_uri(origin.c_str()));
  return OriginList(list);
}

void on_initialize_notification_permissions(WebKitWebContext* context, gpointer) {
  if (g_answers == nullptr) return;
  OriginList allowed = security_origins(g_answers->store.origins("notifications", PermissionAnswer::Allow));
  OriginList blocked = security_origins(g_answers->store.origins("notifications", PermissionAnswer::Block));
  webkit_web_context_initialize_notification_permissions(context, allowed.get(), blocked.get());
}

}  // namespace

void load_permission_answers(const std::string& profile_folder) {
  if (g_answers != nullptr) return;
  g_answers = new Answers{};
  if (profile_folder.empty()) return;  // a run without a profile on disk keeps them in memory
  g_answers->path = GCharHandle(g_build_filename(profile_folder.c_str(), kStoreFile, nullptr)).get();
  gchar* raw = nullptr;
  gsize size = 0;
  GErrorHandle error;
  const bool read = g_file_get_contents(g_answers->path.c_str(), &raw, &size, out(error));
  GCharHandle text(raw);
  if (!read) {
    if (!g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) set_aside(g_answers->path, error->message);
    return;
  }
  auto parsed = host::PermissionStore::parse(std::string_view(text.get(), size));
  if (parsed) {
    g_answers->store = std::move(parsed).value();
  } else {
    set_aside(g_answers->path, parsed.message());
  }
}

void remember_permission(const std::string& origin, const std::vector<std::string>& kinds, PermissionAnswer answer) {
  if (g_answers == nullptr || kinds.empty()) return;
  for (const auto& kind : kinds) g_answers->store.remember(origin, kind, answer);
  if (!g_answers->path.empty()) g_answers->save();
}

PermissionAnswer remembered_permission(const std::string& origin, const std::vector<std::string>& kinds) {
  if (g_answers == nullptr || kinds.empty()) return PermissionAnswer::Ask;
  bool all_allowed = true;
  for (const auto& kind : kinds) {
    PermissionAnswer answer = g_answers->store.answer(origin, kind);
    if (answer == PermissionAnswer::Block) return PermissionAnswer::Block;
    all_allowed = all_allowed && answer == PermissionAnswer::Allow;
  }
  return all_allowed ? PermissionAnswer::Allow : PermissionAnswer::Ask;
}

void share_notification_answers(WebKitWebContext* context) {
  g_signal_connect(context, "initialize-notification-permissions", G_CALLBACK(on_initialize_notification_permissions),
                   nullptr);
}

}  // namespace ordavin::gtk
