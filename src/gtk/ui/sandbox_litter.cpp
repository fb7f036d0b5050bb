#include "gtk/ui/sandbox_litter.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <glib.h>

#include "gtk/protocol/glib_handles.hpp"
#include "host/runtime_litter.hpp"
#include "support/log.hpp"

namespace ordavin::gtk {
namespace {

constexpr std::string_view kLogTarget = "ordavin::host::sandbox";
// The sandbox writes a file or two into each; deeper trees are not its.
constexpr int kMaxDepth = 4;

bool process_gone(long pid) { return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// Removes the folder `name` in `parent` and what is in it, never following a link: every step
// goes through a descriptor of the folder above, so a link put in place of a folder is removed as
// a link (or stops the removal), never entered.
bool remove_tree(int parent, const char* name, int depth) {
  if (depth > kMaxDepth) return false;
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return false;
  }
  bool ok = true;
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat info {};
    if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      ok = remove_tree(fd, entry->d_name, depth + 1) && ok;
    } else if (unlinkat(fd, entry->d_name, 0) != 0) {
      ok = false;
    }
  }
  closedir(dir);
  return unlinkat(parent, name, AT_REMOVEDIR) == 0 && ok;
}

}  // namespace

void remove_sandbox_litter(LitterSweep which) {
  GCharHandle folder(g_build_filename(g_get_user_runtime_dir(), ".flatpak", nullptr));
  const int fd = open(folder.get(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;  // the sandbox never ran here
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  const long self = static_cast<long>(getpid());
  const uid_t user = getuid();
  while (dirent* entry = readdir(dir)) {
    const auto pid = host::sandbox_folder_pid(entry->d_name);
    if (!pid) continue;
    if (which == LitterSweep::ThisProcess ? *pid != self : (*pid == self || !process_gone(*pid))) continue;
    struct stat info {};
    if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != user) {
      continue;
    }
    if (!remove_tree(fd, entry->d_name, 0)) {
      log::warn(kLogTarget, std::string("cannot remove the sandbox's folder ") + folder.get() + "/" + entry->d_name);
    }
  }
  closedir(dir);
}

}  // namespace ordavin::gtk
