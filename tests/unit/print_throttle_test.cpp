/*
 * Plays timed scripts of requests and dismissals against PrintThrottle, which decides whether a
 * print dialog may be shown. After three dialogs without user input, a further request has to wait
 * for a time that doubles with each dialog shown. User input or a long quiet spell starts the
 * count afresh, and nothing is shown while a dialog is open. The times are passed in, so no test
 * sleeps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/print_throttle.hpp"

namespace ordavin::host {
namespace {

using Clock = PrintThrottle::Clock;

enum class Do { Ask, AskAfterInput, Dismiss };

struct Step {
  double at;  // seconds
  Do what;
  bool show = false;
  // Set for the first refusal after a dialog closes, not for repeats or for refusals while one is
  // open.
  bool first_refusal = false;
  double wait = 0;  // seconds; checked on refusals
};

// The wait runs from the last dismissal: closed at 0.3, the next dialog may open at 2.3; closed at
// 2.4, with the wait now 4 s, at 6.4.
std::vector<Step> three_then_waits() {
  return {
      {0.0, Do::Ask, true},           {0.1, Do::Dismiss},
      {0.1, Do::Ask, true},           {0.2, Do::Dismiss},
      {0.2, Do::Ask, true},           {0.3, Do::Dismiss},
      {0.3, Do::Ask, false, true, 2}, {0.4, Do::Ask, false, false, 2},
      {2.3, Do::Ask, true},           {2.4, Do::Dismiss},  // 2 s after the dismissal
      {2.5, Do::Ask, false, true, 4}, {6.3, Do::Ask, false, false, 4},
      {6.4, Do::Ask, true},           {6.5, Do::Dismiss},
      {6.5, Do::Ask, false, true, 8},
  };
}

TEST(PrintThrottle, RequestsWithoutInputAreRefusedAfterTheFirstFewUntilAGrowingWaitHasPassed) {
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"three, then doubling waits", three_then_waits()},
      {"the user's input always shows it and starts afresh",
       {{0, Do::Ask, true}, {0, Do::Dismiss}, {0, Do::Ask, true}, {0, Do::Dismiss}, {0, Do::Ask, true},
        {0, Do::Dismiss}, {0, Do::Ask, false, true, 2}, {0.5, Do::AskAfterInput, true}, {0.6, Do::Dismiss},
        {0.6, Do::Ask, true}, {0.7, Do::Dismiss}, {0.7, Do::Ask, true}, {0.8, Do::Dismiss},
        {0.8, Do::Ask, false, true, 2}}},
      {"a long quiet time starts afresh",
       {{0, Do::Ask, true}, {0, Do::Dismiss}, {0, Do::Ask, true}, {0, Do::Dismiss}, {0, Do::Ask, true},
        {0, Do::Dismiss}, {2, Do::Ask, true}, {2, Do::Dismiss}, {3, Do::Ask, false, true, 4},
        {34, Do::Ask, true}, {34, Do::Dismiss}, {34, Do::Ask, true}, {34, Do::Dismiss}, {34, Do::Ask, true},
        {34, Do::Dismiss}, {34, Do::Ask, false, true, 2}}},
      {"one dialog at a time, whoever asks",
       {{0, Do::Ask, true}, {1, Do::Ask, false, false, 0}, {2, Do::AskAfterInput, false, false, 0},
        {3, Do::Dismiss}, {3, Do::Ask, true}}},
      {"the wait stops growing at the longest",
       {{0, Do::Ask, true},  {0, Do::Dismiss},  {0, Do::Ask, true},  {0, Do::Dismiss},  {0, Do::Ask, true},
        {0, Do::Dismiss},    {2, Do::Ask, true},  {2, Do::Dismiss},  {6, Do::Ask, true},  {6, Do::Dismiss},
        {14, Do::Ask, true}, {14, Do::Dismiss}, {30, Do::Ask, true}, {30, Do::Dismiss}, {31, Do::Ask, false, true, 32},
        {61.9, Do::Ask, false, false, 32}}},
  };
  // In the last case the dismissals at 0, 2, 6, 14 and 30 give waits of 2, 4, 8, 16 and 32 s, so a
  // request at 61.9 still comes too soon.
  for (const auto& c : cases) {
    PrintThrottle throttle;
    const Clock::time_point start{};
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      const auto now = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(step.at));
      const std::string where = std::string(c.name) + ", step " + std::to_string(i);
      if (step.what == Do::Dismiss) {
        throttle.dismissed(now);
        continue;
      }
      const auto decision = throttle.request(now, step.what == Do::AskAfterInput);
      EXPECT_EQ(decision.show, step.show) << where;
      // Wait and first_refusal are compared only where a refusal is expected.
      if (!step.show) {
        EXPECT_EQ(decision.first_refusal, step.first_refusal) << where;
        EXPECT_EQ(decision.wait, std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(step.wait)))
            << where;
      }
    }
  }
}

}  // namespace
}  // namespace ordavin::host
