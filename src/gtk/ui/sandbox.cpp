#include "gtk/ui/sandbox.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "gtk/protocol/glib_handles.hpp"
#include "support/log.hpp"

namespace ordavin::gtk {
namespace {

constexpr std::string_view kLogTarget = "ordavin::host::sandbox";
// WebKitGTK runs bubblewrap, and the bus proxy it puts between its web processes and the
// session bus, from the fixed places its build found them in, not from PATH. Should either fail
// to start, WebKit ends the whole program rather than the web process.
constexpr const char* kBubblewrap = "/usr/bin/bwrap";
constexpr const char* kBusProxy = "/usr/bin/xdg-dbus-proxy";
// WebKit's own switch for turning its sandbox off.
constexpr const char* kWebKitSandboxOff = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";

// The first line bubblewrap wrote, which says what it could not do.
std::string first_line(const char* text) {
  if (text == nullptr) return {};
  std::string line(text, std::strcspn(text, "\n"));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

}  // namespace

SandboxCheck::SandboxCheck() : started_(g_get_monotonic_time()) {
  if (const char* off = g_getenv(kWebKitSandboxOff); off != nullptr && std::strcmp(off, "0") != 0) {
    unusable_ = std::string(kWebKitSandboxOff) + " is set";
    return;
  }
  for (const auto& [path, package] : {std::pair{kBubblewrap, "bubblewrap"}, std::pair{kBusProxy, "xdg-dbus-proxy"}}) {
    if (!g_file_test(path, G_FILE_TEST_IS_EXECUTABLE)) {
      unusable_ = std::string(path) + " is missing (it comes with the " + package + " package)";
      return;
    }
  }
  // The namespaces and mounts WebKit asks bubblewrap for, around a program that is surely there
  // (bubblewrap itself). As root bubblewrap needs no user namespace; as anyone else it does, and
  // a system may forbid those, or bubblewrap's use of them.
  const char* argv[] = {kBubblewrap,
                        "--ro-bind", "/", "/", "--proc", "/proc", "--dev", "/dev",
                        "--unshare-pid", "--unshare-ipc", "--unshare-uts", "--unshare-net",
                        "--die-with-parent",
                        kBubblewrap, "--version",
                        nullptr};
  int errors[2];
  if (pipe2(errors, O_CLOEXEC) != 0) {
    unusable_ = std::string("bubblewrap cannot be run (") + std::strerror(errno) + ")";
    return;
  }
  // Spawned, not forked: copying this process's mappings (all of its libraries are loaded by
  // now) held the UI thread for milliseconds. The child gets nothing of this process's but its
  // stderr pipe: /dev/null for the rest of the standard three, every other descriptor closed.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  const int failed = posix_spawn(&child_, kBubblewrap, &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(errors[1]);
  if (failed != 0) {
    close(errors[0]);
    child_ = -1;
    unusable_ = std::string("bubblewrap cannot be run (") + std::strerror(failed) + ")";
    return;
  }
  errors_ = errors[0];
}

SandboxCheck::~SandboxCheck() {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (errors_ >= 0) close(errors_);
}

bool SandboxCheck::apply(WebKitWebContext* context, const std::string& extension_dir) {
  const gint64 waited_from = g_get_monotonic_time();
  if (child_ > 0) {
    // What it wrote (a few lines at most), then how it ended.
    std::string errors;
    char chunk[512];
    for (;;) {
      const ssize_t got = read(errors_, chunk, sizeof chunk);
      if (got > 0) {
        if (errors.size() < 4096) errors.append(chunk, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        break;
      }
    }
    close(errors_);
    errors_ = -1;
    int status = 0;
    pid_t waited = 0;
    while ((waited = waitpid(child_, &status, 0)) < 0 && errno == EINTR) {
    }
    const int wait_error = errno;
    child_ = -1;
    if (waited < 0) {
      unusable_ = std::string("bubblewrap's check failed (") + std::strerror(wait_error) + ")";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      GCharHandle valid(g_utf8_make_valid(errors.data(), static_cast<gssize>(errors.size())));
      const std::string said = first_line(valid.get());
      const std::string ended = WIFEXITED(status) ? "it ended with status " + std::to_string(WEXITSTATUS(status))
                                                  : "it was ended by signal " + std::to_string(WTERMSIG(status));
      unusable_ = "bubblewrap cannot make a sandbox here (" + (said.empty() ? ended : said) + ")";
    }
  }
  const gint64 now = g_get_monotonic_time();
  const std::string timing = "the check was read " + std::to_string((now - started_) / 1000) +
                             " ms after it started; start-up waited " + std::to_string((now - waited_from) / 1000) +
                             " ms for it";

  if (!unusable_.empty()) {
    const std::string text = "the web content runs without its sandbox: " + unusable_;
    std::fprintf(stderr, "ordavin: %s\n", text.c_str());
    std::fflush(stderr);
    log::warn(kLogTarget, text + " (" + timing + ")");
    return false;
  }
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  // WebKit lets the web processes see the system's folders and the ones it keeps for the profile.
  // The extension may live anywhere the program was installed (or built); WebKit 2.50 lets them
  // see its folder too, which is not promised.
  webkit_web_context_add_path_to_sandbox(context, extension_dir.c_str(), TRUE);
  log::debug(kLogTarget, "the web content runs in WebKit's sandbox (" + timing + ")");
  return true;
}

}  // namespace ordavin::gtk
