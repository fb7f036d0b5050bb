#pragma once
// Where start-up spends its time: the moment each step from the host's start to the main
// frame's first load ended, in wall-clock microseconds (g_get_real_time), so that whoever
// started the program can set them beside the moment it did. Always recorded (a dozen entries,
// on the UI thread); the harness prints them on request.
#include <glib.h>

#include <string_view>
#include <utility>
#include <vector>

namespace ordavin::gtk {

using StartupSteps = std::vector<std::pair<std::string_view, gint64>>;

// Records that `step` (a literal) has ended now; only its first time counts.
void startup_step(std::string_view step);
const StartupSteps& startup_steps();

}  // namespace ordavin::gtk
