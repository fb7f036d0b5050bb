#pragma once
// The web processes' sandbox: WebKitGTK's own, built on bubblewrap (namespaces of their own, a
// file system of the system's folders and little else, a filtered session bus through
// xdg-dbus-proxy). It is on wherever it can start. Whether it can is found out before any web
// process exists, by running bubblewrap once: WebKit itself finds out only when it starts a web
// process, and then ends the whole program (bubblewrap or the proxy missing, or bubblewrap
// unable to make its namespaces), so there would be no web process crash to recover from, and
// no crash page; only a program that dies at every start.
#include <sys/types.h>
#include <webkit2/webkit2.h>

#include <string>

namespace ordavin::gtk {

class SandboxCheck {
 public:
  // Starts the check in the background (a short-lived bubblewrap run); nothing waits for it yet.
  SandboxCheck();
  ~SandboxCheck();
  SandboxCheck(const SandboxCheck&) = delete;
  SandboxCheck& operator=(const SandboxCheck&) = delete;

  // Waits for the check if it still runs, then turns the sandbox on for `context`, whose web
  // processes must not have started yet, and lets its web processes read `extension_dir`.
  // Where the sandbox cannot start, says why, once, on stderr and in the log, and leaves it off.
  // Returns whether it is on.
  bool apply(WebKitWebContext* context, const std::string& extension_dir);

 private:
  std::string unusable_;  // why the sandbox cannot start, once known; empty: it can
  pid_t child_ = -1;      // bubblewrap's run, until it has been waited for
  int errors_ = -1;       // the read end of its stderr
  gint64 started_ = 0;
};

}  // namespace ordavin::gtk
