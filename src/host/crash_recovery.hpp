#pragma once
// What a web view does when its web process ends unexpectedly, as a state machine of its own:
// the glue tells it what the browser reports (the process ended, a load started, committed or
// finished, the user asked for a reload) and does what each step answers. The rule: the web view
// shows a page that says what happened and reloads what it was showing; a page that ends its
// process again soon after such a reload stays on that page until the user reloads it, so a crash
// loop ends there and never spins; should even that page not survive, a bar of the window's own
// says so and offers the reload. Each unexpected end is logged as a warning.
#include <chrono>
#include <optional>
#include <string>

namespace ordavin::host {

// How a web process ended.
enum class ProcessEnd {
  Crashed,
  MemoryLimit,  // it used more memory than it may and was stopped
  ByHost,       // the host ended it on purpose: nothing to recover from
};

// What the glue does after one step; each member that is set is done, in this order.
struct RecoveryStep {
  std::optional<std::string> warning;  // logged as a warning
  bool remove_bar = false;             // the bar goes, if it is shown
  bool show_bar = false;               // the bar is shown, if it is not yet
  // The crash page, in place of `target` (the page it stands in for).
  struct CrashPage {
    std::string target;
    ProcessEnd why = ProcessEnd::Crashed;
    bool reloading = false;  // whether an automatic reload follows
  };
  std::optional<CrashPage> crash_page;
  std::optional<std::string> load;  // this URL is loaded (the page the crash page stands in for)
};

class CrashRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  // A crash this soon after an automatic reload is a crash loop: no further automatic reload.
  static constexpr std::chrono::seconds kLoopWindow{10};

  // `label` names the web view in the log; `start_url` is reloaded when the crash came before
  // anything was shown.
  CrashRecovery(std::string label, std::string start_url);

  // The web process ended; `shown_url` is what the web view showed (empty when nothing).
  RecoveryStep process_ended(ProcessEnd why, const std::string& shown_url, Clock::time_point now);
  RecoveryStep load_started();
  RecoveryStep load_committed();
  RecoveryStep load_finished();
  // The user asked the bar for a reload.
  RecoveryStep reload_requested();

 private:
  // What the web view shows, as far as recovering from crashes goes.
  enum class Shown {
    Page,              // a page of its own
    CrashPageLoading,  // the crash page is on its way
    CrashPage,         // the crash page is shown
    LeavingCrashPage,  // a load away from the crash page has started
  };

  RecoveryStep reload();

  std::string label_;
  std::string start_url_;
  std::string crashed_url_;  // the page the crash page stands in for
  Shown shown_ = Shown::Page;
  bool reload_when_shown_ = false;
  std::optional<Clock::time_point> last_auto_reload_;
};

}  // namespace ordavin::host
