#pragma once
// How often a page may open the print dialog. A page opens it with window.print() whenever it
// likes, and one that does so again each time the dialog is dismissed would keep it on screen
// for good. So, as browsers do: a request right after the user's own input (a click, a key)
// always shows the dialog. Requests without such input, each soon after the last dialog was
// dismissed, show it the first few times; after those, the next one is shown only once the user
// has had a while without it (a wait that doubles with each dialog shown this way, up to a
// limit), and those that come sooner are refused. A request after a long quiet time starts
// afresh.
#include <chrono>
#include <cstdint>

namespace ordavin::host {

class PrintThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  struct Settings {
    // Dialogs shown in quick succession before the waits begin.
    unsigned free_dialogs = 3;
    // The first wait after those; it doubles with each dialog shown after one, up to the longest.
    Clock::duration first_wait = std::chrono::seconds(2);
    Clock::duration longest_wait = std::chrono::seconds(32);
  };

  struct Decision {
    bool show = false;
    // A refusal that begins a run of refusals (what the host logs); false for the later ones.
    bool first_refusal = false;
    // The dialogs shown in this run of quick requests, and what the next one waits for (from the
    // last dismissal): for the host's log line.
    unsigned shown = 0;
    Clock::duration wait{};
  };

  PrintThrottle() = default;
  explicit PrintThrottle(Settings settings) : settings_(settings), wait_(settings.first_wait) {}

  // A page asks for the print dialog; `user_input` says whether the user's own input came just
  // before. One dialog at a time: a request while one is open is refused.
  Decision request(Clock::time_point now, bool user_input);
  // The dialog that the last shown request opened was dismissed (answered or cancelled).
  void dismissed(Clock::time_point now);

 private:
  void start_afresh();

  Settings settings_{};
  bool open_ = false;
  bool dismissed_once_ = false;
  Clock::time_point last_dismissed_{};
  unsigned shown_ = 0;
  Clock::duration wait_ = Settings{}.first_wait;
  bool refusing_ = false;
};

}  // namespace ordavin::host
