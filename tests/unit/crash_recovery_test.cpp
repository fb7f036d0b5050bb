#include "host/crash_recovery.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ordavin::host {
namespace {

using namespace std::chrono_literals;
using Clock = CrashRecovery::Clock;

constexpr const char* kStart = "https://start.example/";

// One thing the browser reports, at a time in seconds after the start.
struct Event {
  enum Kind { Crash, Memory, ByApi, Start, Commit, Finish, UserReload } kind;
  std::string shown_url = "";
  int at_seconds = 0;
};

// A step in short: "warn" when it logs, "-bar", "+bar", "page(<target>,reload|stay[,memory])",
// "load(<url>)", space-separated in the order the glue carries them out.
std::string summary(const RecoveryStep& step) {
  std::vector<std::string> parts;
  if (step.warning) parts.push_back("warn");
  if (step.remove_bar) parts.push_back("-bar");
  if (step.show_bar) parts.push_back("+bar");
  if (step.crash_page) {
    parts.push_back("page(" + step.crash_page->target + (step.crash_page->reloading ? ",reload" : ",stay") +
                    (step.crash_page->why == ProcessEnd::MemoryLimit ? ",memory" : "") + ")");
  }
  if (step.load) parts.push_back("load(" + *step.load + ")");
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : " ") + part;
  return out;
}

RecoveryStep apply(CrashRecovery& machine, const Event& event) {
  const auto now = Clock::time_point{} + 1000s + std::chrono::seconds(event.at_seconds);
  switch (event.kind) {
    case Event::Crash:
      return machine.process_ended(ProcessEnd::Crashed, event.shown_url, now);
    case Event::Memory:
      return machine.process_ended(ProcessEnd::MemoryLimit, event.shown_url, now);
    case Event::ByApi:
      return machine.process_ended(ProcessEnd::ByHost, event.shown_url, now);
    case Event::Start:
      return machine.load_started();
    case Event::Commit:
      return machine.load_committed();
    case Event::Finish:
      return machine.load_finished();
    case Event::UserReload:
      return machine.reload_requested();
  }
  return {};
}

struct Case {
  const char* name;
  std::vector<std::pair<Event, std::string>> steps;  // each event and the step it must give
};

const Case kCases[] = {
    {"a crash shows the crash page, which reloads the page once it is shown",
     {{{Event::Crash, "https://a.example/x"}, "warn page(https://a.example/x,reload)"},
      {{Event::Start}, ""},
      {{Event::Commit}, ""},
      {{Event::Finish}, "-bar load(https://a.example/x)"},
      {{Event::Start}, ""},
      {{Event::Commit}, "-bar"},
      {{Event::Finish}, ""}}},
    {"a crash before anything was shown stands in for the start URL",
     {{{Event::Crash, ""}, "warn page(https://start.example/,reload)"}}},
    {"a memory limit says so on the crash page",
     {{{Event::Memory, "https://a.example/"}, "warn page(https://a.example/,reload,memory)"}}},
    {"an end the host asked for is no crash",
     {{{Event::ByApi, "https://a.example/"}, ""}, {{Event::Start}, ""}, {{Event::Commit}, "-bar"}, {{Event::Finish}, ""}}},
    {"a crash soon after the automatic reload is a loop: the crash page stays, the user reloads",
     {{{Event::Crash, "https://a.example/", 0}, "warn page(https://a.example/,reload)"},
      {{Event::Commit}, ""},
      {{Event::Finish}, "-bar load(https://a.example/)"},
      {{Event::Commit}, "-bar"},
      {{Event::Crash, "https://a.example/", 9}, "warn page(https://a.example/,stay)"},
      {{Event::Commit}, ""},
      {{Event::Finish}, ""},
      // The crash page's Reload button: a load away from it, then the page.
      {{Event::Start}, ""},
      {{Event::Commit}, "-bar"},
      {{Event::Finish}, ""}}},
    {"a crash once the loop window has passed reloads again",
     {{{Event::Crash, "https://a.example/", 0}, "warn page(https://a.example/,reload)"},
      {{Event::Commit}, ""},
      {{Event::Finish}, "-bar load(https://a.example/)"},
      {{Event::Commit}, "-bar"},
      {{Event::Crash, "https://a.example/", 10}, "warn page(https://a.example/,reload)"}}},
    {"the loop window counts from the last automatic reload, not the last crash",
     {{{Event::Crash, "https://a.example/", 0}, "warn page(https://a.example/,reload)"},
      {{Event::Commit}, ""},
      {{Event::Finish}, "-bar load(https://a.example/)"},
      {{Event::Commit}, "-bar"},
      {{Event::Crash, "https://a.example/", 5}, "warn page(https://a.example/,stay)"},
      {{Event::Commit}, ""},
      {{Event::Start}, ""},
      {{Event::Commit}, "-bar"},
      {{Event::Crash, "https://a.example/", 12}, "warn page(https://a.example/,reload)"}}},
    {"the crash page ending too shows the bar and cancels the reload; the bar reloads",
     {{{Event::Crash, "https://a.example/"}, "warn page(https://a.example/,reload)"},
      {{Event::Crash, "https://a.example/"}, "warn +bar"},
      {{Event::Commit}, ""},
      {{Event::Finish}, ""},
      {{Event::Crash, "https://a.example/"}, "warn +bar"},
      {{Event::UserReload}, "-bar load(https://a.example/)"},
      {{Event::Start}, ""},
      {{Event::Commit}, "-bar"}}},
    {"a crash while leaving the crash page is a crash of the page being loaded",
     {{{Event::Crash, "https://a.example/", 0}, "warn page(https://a.example/,reload)"},
      {{Event::Commit}, ""},
      {{Event::Finish}, "-bar load(https://a.example/)"},
      {{Event::Start}, ""},
      {{Event::Crash, "https://b.example/", 1}, "warn page(https://b.example/,stay)"}}},
};

TEST(CrashRecovery, Table) {
  for (const auto& c : kCases) {
    CrashRecovery machine("main", kStart);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const auto& [event, expected] = c.steps[i];
      EXPECT_EQ(summary(apply(machine, event)), expected) << c.name << ", step " << i;
    }
  }
}

TEST(CrashRecovery, WarningsSayWhatHappenedAndWhatFollows) {
  CrashRecovery machine("main", kStart);
  const auto t0 = Clock::time_point{} + 1000s;
  EXPECT_EQ(machine.process_ended(ProcessEnd::Crashed, "https://a.example/", t0).warning,
            "the web process of web view `main` crashed showing https://a.example/; the crash page is shown and "
            "the page reloaded");
  EXPECT_EQ(machine.process_ended(ProcessEnd::MemoryLimit, "https://a.example/", t0).warning,
            "the web process of web view `main` exceeded its memory limit again while the crash page was shown; "
            "nothing more is loaded until the user reloads");
  (void)machine.load_committed();
  (void)machine.load_started();
  (void)machine.load_committed();
  EXPECT_EQ(machine.process_ended(ProcessEnd::Crashed, "https://a.example/", t0 + 1s).warning,
            "the web process of web view `main` crashed showing https://a.example/; it did so soon after the last "
            "reload, so the crash page stays");
}

}  // namespace
}  // namespace ordavin::host
