#include "gtk/chrome/downloads/download_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <glib.h>
#include <glib/gstdio.h>

#include "commands/path.hpp"
#include "host/download_names.hpp"
#include "gtk/protocol/glib_handles.hpp"

namespace ordavin::gtk {
namespace {

constexpr unsigned kMaxAlternatives = 10000;

std::string system_error(int code) { return g_strerror(code); }

}  // namespace

Result<std::string> create_partial(const std::string& folder, const std::string& name) {
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
    const int code = errno;
    return Error{"cannot use the download folder " + folder + ": " + system_error(code)};
  }
  GCharHandle path(g_build_filename(folder.c_str(), (name + ".XXXXXX.part").c_str(), nullptr));
  const int fd = g_mkstemp_full(path.get(), O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int code = errno;
    return Error{"cannot save into " + folder + ": " + system_error(code)};
  }
  close(fd);
  return std::string(path.get());
}

namespace {

// The kernel's own no-replace rename where the file system has it; else a second link and the
// partial name dropped; else (no hard links, as on FAT) a name claimed exclusively, then taken
// over by the rename, which then replaces only that empty claim of our own.
enum class Claim { Done, Taken, Failed };

Claim claim_name(const std::string& partial, const std::string& target, int& error) {
  if (renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return Claim::Done;
  error = errno;
  if (error == EEXIST) return Claim::Taken;
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return Claim::Failed;

  if (link(partial.c_str(), target.c_str()) == 0) {
    unlink(partial.c_str());
    return Claim::Done;
  }
  error = errno;
  if (error == EEXIST) return Claim::Taken;
  if (error != EPERM && error != EOPNOTSUPP && error != EMLINK) return Claim::Failed;

  const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = errno;
    return error == EEXIST ? Claim::Taken : Claim::Failed;
  }
  close(fd);
  if (rename(partial.c_str(), target.c_str()) == 0) return Claim::Done;
  error = errno;
  unlink(target.c_str());
  return Claim::Failed;
}

}  // namespace

std::string download_folder() {
  // The folder a page's path command names, read afresh each time (the user may change it).
  auto folder = commands::resolve_directory(commands::PathEnvironment::native({}), commands::BaseDirectory::Download);
  return folder ? std::move(*folder) : std::string(g_get_home_dir());
}

Result<std::string> move_into_place(const std::string& partial, const std::string& folder, const std::string& name) {
  for (unsigned n = 0; n < kMaxAlternatives; ++n) {
    const std::string path =
        GCharHandle(g_build_filename(folder.c_str(), host::numbered_file_name(name, n).c_str(), nullptr)).get();
    int error = 0;
    switch (claim_name(partial, path, error)) {
      case Claim::Done: return path;
      case Claim::Taken: continue;
      case Claim::Failed: return Error{"cannot save " + path + ": " + system_error(error)};
    }
  }
  return Error{"every name from " + name + " to " + host::numbered_file_name(name, kMaxAlternatives - 1) +
               " is taken in " + folder};
}

}  // namespace ordavin::gtk
