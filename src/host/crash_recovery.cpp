/*
 * Turns load and process events into steps for the caller, which must report them in order so that
 * shown_ matches the screen. After a crash, process_ended asks for the crash page, load_committed
 * notes that it is up, and load_finished then asks once for the page that crashed.
 */
#include "host/crash_recovery.hpp"

namespace ordavin::host {

CrashRecovery::CrashRecovery(std::string label, std::string start_url)
    : label_(std::move(label)), start_url_(std::move(start_url)) {}

RecoveryStep CrashRecovery::process_ended(ProcessEnd why, const std::string& shown_url, Clock::time_point now) {
  RecoveryStep step;
  if (why == ProcessEnd::ByHost) return step;
  const std::string what = why == ProcessEnd::MemoryLimit ? "exceeded its memory limit" : "crashed";

  if (shown_ == Shown::CrashPageLoading || shown_ == Shown::CrashPage) {
    step.warning = "the web process of web view `" + label_ + "` " + what +
                   " again while the crash page was shown; nothing more is loaded until the user reloads";
    reload_when_shown_ = false;
    step.show_bar = true;
    return step;
  }

  crashed_url_ = shown_url.empty() ? start_url_ : shown_url;
  // Measured from the last crash that led to an automatic reload: after one at 0 s, a crash at 9 s
  // is a loop and one at 10 s is not. A looping crash leaves that time as it was.
  const bool looping = last_auto_reload_ && now - *last_auto_reload_ < kLoopWindow;
  step.warning = "the web process of web view `" + label_ + "` " + what + " showing " + crashed_url_ +
                 (looping ? "; it did so soon after the last reload, so the crash page stays"
                          : "; the crash page is shown and the page reloaded");
  reload_when_shown_ = !looping;
  if (!looping) last_auto_reload_ = now;
  shown_ = Shown::CrashPageLoading;
  step.crash_page = RecoveryStep::CrashPage{crashed_url_, why, !looping};
  return step;
}

RecoveryStep CrashRecovery::load_started() {
  // The crash page's own start arrives during CrashPageLoading and changes nothing. Once the view
  // is leaving, a crash gets a crash page again instead of the bar.
  if (shown_ == Shown::CrashPage) shown_ = Shown::LeavingCrashPage;
  return {};
}

RecoveryStep CrashRecovery::load_committed() {
  RecoveryStep step;
  shown_ = shown_ == Shown::CrashPageLoading ? Shown::CrashPage : Shown::Page;
  step.remove_bar = shown_ == Shown::Page;
  return step;
}

RecoveryStep CrashRecovery::load_finished() {
  if (shown_ != Shown::CrashPage || !reload_when_shown_) return {};
  reload_when_shown_ = false;
  return reload();
}

RecoveryStep CrashRecovery::reload_requested() { return reload(); }

RecoveryStep CrashRecovery::reload() {
  RecoveryStep step;
  step.remove_bar = true;
  step.load = crashed_url_;
  return step;
}

}  // namespace ordavin::host
