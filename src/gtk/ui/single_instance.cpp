#include "gtk/ui/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "gtk/protocol/callbacks.hpp"
#include "support/log.hpp"

namespace ordavin::gtk {
namespace {

constexpr std::string_view kLogTarget = "ordavin::host::instance";
constexpr const char* kLockFile = "instance.lock";

}  // namespace

bool session_bus_present() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  // GDBus looks there too; without either it would start a bus of its own (autolaunch).
  GCharHandle socket(g_build_filename(g_get_user_runtime_dir(), "bus", nullptr));
  struct stat info {};
  return stat(socket.get(), &info) == 0 && S_ISSOCK(info.st_mode);
}

SingleInstance::~SingleInstance() {
  if (application_) g_signal_handlers_disconnect_by_data(application_.get(), this);
  if (lock_fd_ >= 0) close(lock_fd_);  // the lock goes with it
}

void SingleInstance::on_activate_signal(GApplication*, SingleInstance* self) {
  if (self->on_activate_) self->on_activate_();
}

SingleInstance::Claim SingleInstance::claim(const std::string& application_id,
                                                    const std::string& profile_folder,
                                                    std::function<void()> on_activate) {
  on_activate_ = std::move(on_activate);
  if (session_bus_present() && g_application_id_is_valid(application_id.c_str())) {
    application_ = adopt(g_application_new(application_id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    connect<on_activate_signal>(application_.get(), "activate", this);
    GErrorHandle error;
    if (!g_application_register(application_.get(), nullptr, out(error))) {
      // A bus that does not answer: the profile's lock still keeps a second process out.
      log::warn(kLogTarget, std::string("cannot claim the application id on the session bus: ") +
                                (error ? error->message : "unknown error"));
    } else if (g_application_get_is_remote(application_.get())) {
      g_application_activate(application_.get());
      if (GDBusConnection* bus = g_application_get_dbus_connection(application_.get())) {
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);  // the request leaves before we do
      }
      std::fprintf(stderr, "%s is already running: its window was brought forward.\n", g_get_application_name());
      return Claim::HandedOver;
    }
  }

  // A profile that cannot hold the lock (a read-only or broken folder) does not keep the program
  // from running: it runs unlocked, and says why in the log.
  auto unlocked = [](const std::string& why) {
    log::warn(kLogTarget, why + "; the program runs without the profile's lock");
    return Claim::First;
  };
  if (g_mkdir_with_parents(profile_folder.c_str(), 0700) != 0) {
    const int code = errno;
    return unlocked("cannot create the profile folder " + profile_folder + ": " + std::strerror(code));
  }
  GCharHandle path(g_build_filename(profile_folder.c_str(), kLockFile, nullptr));
  // Not passed on to the web processes: the lock ends with this process, not with its children.
  const int fd = open(path.get(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    const int code = errno;
    return unlocked(std::string("cannot open the profile's lock file ") + path.get() + ": " + std::strerror(code));
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    close(fd);
    if (code != EWOULDBLOCK) {
      return unlocked(std::string("cannot lock the profile's lock file ") + path.get() + ": " + std::strerror(code));
    }
    std::fprintf(stderr, "%s is already running with the profile %s: this one ends.\n", g_get_application_name(),
                 profile_folder.c_str());
    return Claim::Locked;
  }
  lock_fd_ = fd;
  return Claim::First;
}

}  // namespace ordavin::gtk
