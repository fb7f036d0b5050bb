/*
 * Keeps a list of step names with their end times; the search by name leaves the first time
 * standing when a later load reports the same step again.
 */
#include "gtk/ui/startup_steps.hpp"

#include <algorithm>

namespace ordavin::gtk {
namespace {

StartupSteps& recorded() {
  static StartupSteps steps;
  return steps;
}

}  // namespace

void startup_step(std::string_view step) {
  StartupSteps& steps = recorded();
  if (std::any_of(steps.begin(), steps.end(), [&](const auto& seen) { return seen.first == step; })) return;
  steps.emplace_back(step, g_get_real_time());
}

const StartupSteps& startup_steps() { return recorded(); }

}  // namespace ordavin::gtk
