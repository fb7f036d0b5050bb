#include "host/print_throttle.hpp"

#include <algorithm>

namespace ordavin::host {

void PrintThrottle::start_afresh() {
  shown_ = 0;
  wait_ = settings_.first_wait;
  refusing_ = false;
}

PrintThrottle::Decision PrintThrottle::request(Clock::time_point now, bool user_input) {
  Decision decision;
  if (open_) return decision;  // the page's own dialog is still up: nothing stacks on it
  const Clock::duration since = dismissed_once_ ? now - last_dismissed_ : Clock::duration::max();
  // The user asked, or the page has left the user alone for the longest wait: no run goes on.
  if (user_input || since >= settings_.longest_wait) start_afresh();

  bool show = shown_ < settings_.free_dialogs;
  if (!show && since >= wait_) {
    show = true;
    wait_ = std::min(wait_ * 2, settings_.longest_wait);
  }
  decision.wait = wait_;
  if (!show) {
    decision.first_refusal = !refusing_;
    decision.shown = shown_;
    refusing_ = true;
    return decision;
  }
  ++shown_;
  refusing_ = false;
  open_ = true;
  decision.show = true;
  decision.shown = shown_;
  return decision;
}

void PrintThrottle::dismissed(Clock::time_point now) {
  open_ = false;
  dismissed_once_ = true;
  last_dismissed_ = now;
}

}  // namespace ordavin::host
