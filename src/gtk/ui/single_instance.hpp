#pragma once
// One running program per user and profile. A second launch hands over to the first: on a
// session bus the application id is claimed through GApplication, and a later launch asks the
// running one to come forward (its `on_activate`) and ends. Two processes also never share the
// profile: the first holds a lock on a file in it, and a second one that finds it taken (no
// session bus, or another session's bus) says so and ends. Both endings are a normal exit.
#include <gio/gio.h>

#include <functional>
#include <string>

#include "gtk/protocol/glib_handles.hpp"
#include "support/result.hpp"

namespace ordavin::gtk {

class SingleInstance {
 public:
  enum class Claim {
    First,       // this process runs the program
    HandedOver,  // another process of this user on this bus runs it and was asked to come forward
    Locked,      // another process holds the profile
  };

  SingleInstance() = default;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Claims `application_id` on the session bus (where one is running; none is started for it)
  // and the lock file in `profile_folder` (created, private, if missing). `on_activate` runs on
  // the UI thread each time a later launch hands over. What a second process says goes to
  // standard error. A profile folder or lock file that cannot be made or opened is logged, and
  // the program runs without the lock.
  Claim claim(const std::string& application_id, const std::string& profile_folder,
                      std::function<void()> on_activate);

 private:
  static void on_activate_signal(GApplication*, SingleInstance* self);

  GObjectHandle<GApplication> application_;
  std::function<void()> on_activate_;
  int lock_fd_ = -1;
};

// Whether a session bus is there to be reached without starting one: the address in the
// environment, or the user's bus socket in the runtime folder.
bool session_bus_present();

}  // namespace ordavin::gtk
