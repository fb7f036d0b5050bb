#include "gtk/ui/profile.hpp"

#include <endian.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <glib.h>

#include "gtk/protocol/glib_handles.hpp"

namespace ordavin::gtk {
namespace {

constexpr mode_t kGroupAndOther = S_IRWXG | S_IRWXO;
constexpr const char* kDefaultAclAttribute = "system.posix_acl_default";

// The default access list "owner: everything; group, others: nothing", in the kernel's
// extended-attribute form. A file or folder created below a folder carrying it gets at most
// the owner's bits of its requested mode, whatever the umask.
struct PrivateDefaultAcl {
  posix_acl_xattr_header header;
  posix_acl_xattr_entry entries[3];
};

PrivateDefaultAcl private_default_acl() {
  const auto entry = [](int tag, int permissions) {
    posix_acl_xattr_entry e{};
    e.e_tag = htole16(static_cast<std::uint16_t>(tag));
    e.e_perm = htole16(static_cast<std::uint16_t>(permissions));
    e.e_id = htole32(static_cast<std::uint32_t>(ACL_UNDEFINED_ID));
    return e;
  };
  PrivateDefaultAcl acl{};
  acl.header.a_version = htole32(POSIX_ACL_XATTR_VERSION);
  // Ordered by tag, as the kernel requires.
  acl.entries[0] = entry(ACL_USER_OBJ, ACL_READ | ACL_WRITE | ACL_EXECUTE);
  acl.entries[1] = entry(ACL_GROUP_OBJ, 0);
  acl.entries[2] = entry(ACL_OTHER, 0);
  return acl;
}

// Best effort: a file system without access lists (or without their support compiled in)
// answers EOPNOTSUPP, and the folder's own mode is what keeps others out there.
void set_private_default_acl(const char* folder) {
  static const PrivateDefaultAcl acl = private_default_acl();
  (void)setxattr(folder, kDefaultAclAttribute, &acl, sizeof acl, 0);
}

int make_entry_private(const char* path, const struct stat* info, int type, struct FTW*) {
  if (type == FTW_SL || type == FTW_SLN) return 0;  // links are not followed
  if ((info->st_mode & kGroupAndOther) != 0) (void)chmod(path, info->st_mode & ~kGroupAndOther & 07777);
  if (type == FTW_D || type == FTW_DP) set_private_default_acl(path);
  return 0;
}

}  // namespace

Status make_profile_folder_private(const std::string& folder) {
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    const int code = errno;
    return Error{"the profile folder " + folder + " cannot be created (" + std::strerror(code) + ")"};
  }
  // The folder itself may be a link to one elsewhere (another disk); nothing below it is followed.
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return Error{"the profile folder " + folder + " is not a folder"};
  }
  // A folder from before it was kept private: everything in it is made private once. After
  // that the folder is 0700 and its access list looks after what is created in it.
  if ((info.st_mode & kGroupAndOther) != 0) {
    if (nftw(folder.c_str(), make_entry_private, 16, FTW_PHYS | FTW_MOUNT) != 0) {
      const int code = errno;
      return Error{"the profile folder " + folder + " cannot be made private (" + std::strerror(code) + ")"};
    }
  } else {
    set_private_default_acl(folder.c_str());
  }
  return {};
}

std::vector<std::string> drop_unusable_user_folders() {
  std::vector<std::string> dropped;
  for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
    const char* value = g_getenv(name);
    if (value == nullptr || *value == '\0') continue;
    struct stat info {};
    const bool found = stat(value, &info) == 0;
    const int code = errno;
    // A folder that is only missing can still be made, and nothing below it trips the sandbox.
    if ((found && S_ISDIR(info.st_mode)) || (!found && code == ENOENT)) continue;
    dropped.push_back(std::string(name) + " names " + value + ", which " +
                      (found ? std::string("is not a folder") : "cannot be used (" + std::string(std::strerror(code)) + ")"));
    g_unsetenv(name);
  }
  return dropped;
}

Status check_profile_folder_writable(const std::string& folder) {
  // Trying is the only sure test: a read-only mount, an access list or a full disk all say no
  // only when something is written.
  GCharHandle probe(g_build_filename(folder.c_str(), ".write-check-XXXXXX", nullptr));
  const int fd = g_mkstemp_full(probe.get(), O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int code = errno;
    return Error{"the profile folder " + folder + " cannot be written (" + std::strerror(code) + ")"};
  }
  const bool written = write(fd, "x", 1) == 1;
  const int code = errno;
  close(fd);
  unlink(probe.get());
  if (!written) return Error{"the profile folder " + folder + " cannot be written (" + std::strerror(code) + ")"};
  return {};
}

}  // namespace ordavin::gtk
