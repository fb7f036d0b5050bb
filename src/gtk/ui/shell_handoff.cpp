// The external open's hand-off on Linux, through GIO. Nothing here runs a shell: an address goes
// to the desktop's default handler for its scheme, a directory to the file manager, and a named
// program is started directly with the target as its one argument.
#include "gtk/ui/shell_handoff.hpp"

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "gtk/protocol/glib_handles.hpp"
#include "gtk/ui/file_manager.hpp"

namespace ordavin::gtk {

namespace {

using ErrorPtr = GErrorHandle;
using Chars = GCharHandle;

// The errno a GLib error stands for, so that every failure carries an operating-system code.
int errno_of(const GError& e) {
  if (e.domain == G_SPAWN_ERROR) {
    switch (e.code) {
      case G_SPAWN_ERROR_FORK: return EAGAIN;
      case G_SPAWN_ERROR_READ: return EIO;
      case G_SPAWN_ERROR_CHDIR: return ENOENT;
      case G_SPAWN_ERROR_ACCES: return EACCES;
      case G_SPAWN_ERROR_PERM: return EPERM;
      case G_SPAWN_ERROR_TOO_BIG: return E2BIG;
      case G_SPAWN_ERROR_NOEXEC: return ENOEXEC;
      case G_SPAWN_ERROR_NAMETOOLONG: return ENAMETOOLONG;
      case G_SPAWN_ERROR_NOENT: return ENOENT;
      case G_SPAWN_ERROR_NOMEM: return ENOMEM;
      case G_SPAWN_ERROR_NOTDIR: return ENOTDIR;
      case G_SPAWN_ERROR_LOOP: return ELOOP;
      case G_SPAWN_ERROR_TXTBUSY: return ETXTBSY;
      case G_SPAWN_ERROR_IO: return EIO;
      case G_SPAWN_ERROR_NFILE: return ENFILE;
      case G_SPAWN_ERROR_MFILE: return EMFILE;
      case G_SPAWN_ERROR_INVAL: return EINVAL;
      case G_SPAWN_ERROR_ISDIR: return EISDIR;
      case G_SPAWN_ERROR_LIBBAD: return ELIBBAD;
      default: return EIO;
    }
  }
  if (e.domain == G_IO_ERROR) {
    switch (e.code) {
      case G_IO_ERROR_NOT_FOUND: return ENOENT;
      case G_IO_ERROR_EXISTS: return EEXIST;
      case G_IO_ERROR_IS_DIRECTORY: return EISDIR;
      case G_IO_ERROR_NOT_DIRECTORY: return ENOTDIR;
      case G_IO_ERROR_NOT_EMPTY: return ENOTEMPTY;
      case G_IO_ERROR_FILENAME_TOO_LONG: return ENAMETOOLONG;
      case G_IO_ERROR_INVALID_FILENAME:
      case G_IO_ERROR_INVALID_ARGUMENT: return EINVAL;
      case G_IO_ERROR_TOO_MANY_LINKS: return ELOOP;
      case G_IO_ERROR_NO_SPACE: return ENOSPC;
      case G_IO_ERROR_PERMISSION_DENIED: return EACCES;
      case G_IO_ERROR_NOT_SUPPORTED: return EOPNOTSUPP;
      case G_IO_ERROR_CANCELLED: return ECANCELED;
      case G_IO_ERROR_READ_ONLY: return EROFS;
      case G_IO_ERROR_TIMED_OUT: return ETIMEDOUT;
      case G_IO_ERROR_BUSY: return EBUSY;
      case G_IO_ERROR_WOULD_BLOCK: return EWOULDBLOCK;
      case G_IO_ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
      case G_IO_ERROR_HOST_UNREACHABLE: return EHOSTUNREACH;
      case G_IO_ERROR_NETWORK_UNREACHABLE: return ENETUNREACH;
      case G_IO_ERROR_CONNECTION_REFUSED: return ECONNREFUSED;
      case G_IO_ERROR_BROKEN_PIPE: return EPIPE;
      case G_IO_ERROR_ADDRESS_IN_USE: return EADDRINUSE;
      default: return EIO;
    }
  }
  if (e.domain == G_FILE_ERROR) {
    switch (e.code) {
      case G_FILE_ERROR_EXIST: return EEXIST;
      case G_FILE_ERROR_ISDIR: return EISDIR;
      case G_FILE_ERROR_ACCES: return EACCES;
      case G_FILE_ERROR_NAMETOOLONG: return ENAMETOOLONG;
      case G_FILE_ERROR_NOENT: return ENOENT;
      case G_FILE_ERROR_NOTDIR: return ENOTDIR;
      case G_FILE_ERROR_NXIO: return ENXIO;
      case G_FILE_ERROR_NODEV: return ENODEV;
      case G_FILE_ERROR_ROFS: return EROFS;
      case G_FILE_ERROR_TXTBSY: return ETXTBSY;
      case G_FILE_ERROR_FAULT: return EFAULT;
      case G_FILE_ERROR_LOOP: return ELOOP;
      case G_FILE_ERROR_NOSPC: return ENOSPC;
      case G_FILE_ERROR_NOMEM: return ENOMEM;
      case G_FILE_ERROR_MFILE: return EMFILE;
      case G_FILE_ERROR_NFILE: return ENFILE;
      case G_FILE_ERROR_BADF: return EBADF;
      case G_FILE_ERROR_INVAL: return EINVAL;
      case G_FILE_ERROR_PIPE: return EPIPE;
      case G_FILE_ERROR_AGAIN: return EAGAIN;
      case G_FILE_ERROR_INTR: return EINTR;
      case G_FILE_ERROR_IO: return EIO;
      case G_FILE_ERROR_PERM: return EPERM;
      case G_FILE_ERROR_NOSYS: return ENOSYS;
      default: return EIO;
    }
  }
  return EIO;
}

// The operating system's message for the code and the code: "No such file or directory (os
// error 2)". GLib's own sentence ("Failed to execute child process ...") is not the system's.
Error failure_errno(int code) {
  return Error{std::string(g_strerror(code)) + " (os error " + std::to_string(code) + ")"};
}

Error failure(const GError& e) { return failure_errno(errno_of(e)); }

Status launch_default_for_uri(const char* uri) {
  GError* raw = nullptr;
  if (g_app_info_launch_default_for_uri(uri, nullptr, &raw)) return {};
  ErrorPtr error(raw);
  return failure(*error);
}

Status open_default(const std::string& target) {
  if (target.empty()) return failure_errno(EINVAL);
  // An address with a scheme goes to the handler for that scheme as it stands. Only a target
  // without one is a file-system path (a URL such as "https://x" is also a valid relative path,
  // which must not decide how it is opened).
  if (Chars scheme(g_uri_parse_scheme(target.c_str())); scheme) return launch_default_for_uri(target.c_str());

  GError* raw = nullptr;
  Chars absolute(g_canonicalize_filename(target.c_str(), nullptr));
  Chars uri(g_filename_to_uri(absolute.get(), nullptr, &raw));
  if (!uri) {
    ErrorPtr error(raw);
    return failure(*error);
  }
  if (g_file_test(target.c_str(), G_FILE_TEST_IS_DIR)) {  // follows links
    if (show_in_file_manager_and_wait(uri.get())) return {};
    // No file manager service: open the folder with the handler for directories.
  }
  return launch_default_for_uri(uri.get());
}

Status start_program(const std::string& program, const std::string& target) {
  std::string program_arg = program;
  std::string target_arg = target;
  std::vector<gchar*> argv{program_arg.data(), target_arg.data(), nullptr};
  GError* raw = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the child itself; nothing waits for it.
  if (g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &raw)) return {};
  ErrorPtr error(raw);
  return failure(*error);
}

}  // namespace

Status open_with_system(const std::string& path, const std::optional<std::string>& program) {
  // A NUL would cut the target short on its way through a C string, and the shortened target is
  // not the one the open scope approved.
  if (path.find('\0') != std::string::npos) return failure_errno(EINVAL);
  if (program) {
    if (program->find('\0') != std::string::npos) return failure_errno(EINVAL);
    return start_program(*program, path);
  }
  return open_default(path);
}

}  // namespace ordavin::gtk
