#include "gtk/ui/sandbox.hpp"

#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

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
  // Making the process (a fork of this one, whose libraries are all mapped by now) takes some
  // milliseconds that the UI thread need not wait for: it goes on opening the display meanwhile.
  try {
    spawner_ = std::thread([this] { spawn(); });
  } catch (const std::system_error&) {
    spawn();  // no thread to be had: the UI thread starts it, as it would otherwise
  }
}

void SandboxCheck::spawn() {
  // The namespaces and mounts WebKit asks bubblewrap for, around a program that is surely there
  // (bubblewrap itself). As root bubblewrap needs no user namespace; as anyone else it does, and
  // a system may forbid those, or bubblewrap's use of them.
  const char* argv[] = {kBubblewrap,
                        "--ro-bind", "/", "/", "--proc", "/proc", "--dev", "/dev",
                        "--unshare-pid", "--unshare-ipc", "--unshare-uts", "--unshare-net",
                        "--die-with-parent",
                        kBubblewrap, "--version",
                        nullptr};
  GErrorHandle error;
  run_ = adopt(g_subprocess_newv(
      argv, static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE), out(error)));
  if (!run_) unusable_ = std::string("bubblewrap cannot be run (") + (error ? error->message : "unknown error") + ")";
}

void SandboxCheck::join_spawner() {
  if (spawner_.joinable()) spawner_.join();
}

SandboxCheck::~SandboxCheck() {
  join_spawner();
  if (run_) g_subprocess_force_exit(run_.get());
}

bool SandboxCheck::apply(WebKitWebContext* context, const std::string& extension_dir) {
  const gint64 waited_from = g_get_monotonic_time();
  join_spawner();
  if (run_) {
    gchar* raw_errors = nullptr;
    GErrorHandle error;
    const bool read = g_subprocess_communicate_utf8(run_.get(), nullptr, nullptr, nullptr, &raw_errors, out(error));
    GCharHandle errors(raw_errors);
    if (!read) {
      unusable_ = std::string("bubblewrap's check failed (") + (error ? error->message : "unknown error") + ")";
    } else if (!g_subprocess_get_successful(run_.get())) {
      const std::string said = first_line(errors.get());
      unusable_ =
          "bubblewrap cannot make a sandbox here (" +
          (said.empty() ? "it ended with status " + std::to_string(g_subprocess_get_status(run_.get())) : said) + ")";
    }
    run_.reset();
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
