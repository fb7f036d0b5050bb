// The access decision for page-to-host calls, over the program's own table.
#include <gtest/gtest.h>

#include <ostream>
#include <thread>

#include "access/authority.hpp"
#include "support/names.hpp"

namespace ordavin::access {

// Checks which page-to-host calls the access authority lets through, what refusal text a blocked
// call gets, and which entries and scopes an allowed one carries. The parameterised fixture runs
// the program's own table under both platform forms, while the plain tests fill a small table by
// hand for rules the program's table does not use. A hand-made table must be complete before it is
// moved into its authority. Where scopes matter, the entries of a decision are passed on to
// scope(), so decide() comes first.
void PrintTo(Platform form, std::ostream* out) { *out << (form == Platform::Windows ? "Windows" : "Linux"); }

namespace {

// Stands for a remote page in both platform forms, as neither its scheme nor its host is that of a
// local origin.
constexpr const char* kStartUrl = "https://chat.ordavin.example/";

// Both platform forms decide alike; only the spelling of the local origin differs.
class ProgramDecisions : public ::testing::TestWithParam<Platform> {
 protected:
  // gtest sets the parameter before it constructs the fixture, so policy() may already call
  // GetParam() in this initialiser.
  ProgramDecisions() : authority_(program_table().value(), policy()) {}

  OriginPolicy policy() const {
    OriginPolicy p;
    p.form = GetParam();
    return p;
  }
  std::string local_url() const { return local_origin_url(policy()) + "/index.html"; }

  // The URL comes second here so that most cases can leave the labels at "main", while the
  // authority takes it last. All four arguments are string views, so the compiler would not notice
  // a swapped pair.
  Decision decide(std::string_view command, std::string_view url, std::string_view window = "main",
                  std::string_view webview = "main") const {
    return authority_.decide(command, window, webview, url);
  }

  AccessAuthority authority_;
};

// gtest needs these suffixes to be unique and free of spaces and punctuation, as they become part
// of the test names.
INSTANTIATE_TEST_SUITE_P(Forms, ProgramDecisions, ::testing::Values(Platform::Windows, Platform::Linux),
                         [](const auto& form) { return form.param == Platform::Windows ? "Windows" : "Linux"; });

TEST_P(ProgramDecisions, OutcomeByKindOfCallAndPage) {
  const std::string local = local_url();
  struct Case {
    std::string command;
    bool local_allowed;
    bool remote_allowed;
  };
  // A command starting with exactly "plugin:" needs a row in the table, and the rows are for local
  // pages. Any other name counts as the program's own, so " plugin:window|title" with its leading
  // space passes for a local page although no row has that name. The explicit length 20 keeps the
  // NUL after the 19 characters of the name; without it the string would end at the NUL and equal
  // the granted command.
  const Case cases[] = {
      {"plugin:window|title", true, false},  // granted
      {"plugin:shell|open", true, false},
      {"plugin:window|internal_toggle_maximize", true, false},
      {"plugin:webview|internal_toggle_devtools", true, false},
      {std::string(names::kHostVersionCommand), true, false},
      {"plugin:tray|new", true, false},  // passes the check; no tray group answers it
      {"plugin:window|set_title", false, false},  // other plugin names
      {"plugin:window|start_dragging", false, false},
      {"plugin:window|close", false, false},
      {"plugin:window|toggle_maximize", false, false},
      {"plugin:window|maximize", false, false},
      {"plugin:shell|execute", false, false},
      {"plugin:shell|spawn", false, false},
      {"plugin:shell|stdin_write", false, false},
      {"plugin:shell|kill", false, false},
      {"plugin:nothing|here", false, false},
      {"plugin:", false, false},
      {std::string(names::kChannelFetchCommand), true, true},  // never refused
      {"echo", true, false},  // own command: unchecked for local pages
      {"", true, false},
      {"Plugin:window|title", true, false},  // the prefix is case-sensitive: an own-command name
      {"plugin:Window|title", false, false},  // no row for a changed case or a trailing space
      {"plugin:window|Title", false, false},
      {"plugin:window|title ", false, false},
      {" plugin:window|title", true, false},
      {std::string("plugin:window|title\0", 20), false, false},
  };
  for (const Case& c : cases) {
    // The start URL is wrapped in std::string because both pairs in the braced list must have the
    // same type.
    for (const auto& [url, expected] : {std::pair{local, c.local_allowed}, std::pair{std::string(kStartUrl), c.remote_allowed}}) {
      SCOPED_TRACE("'" + c.command + "' from " + url);
      const Decision decision = decide(c.command, url);
      EXPECT_EQ(decision.allowed, expected);
      if (decision.allowed) {
        EXPECT_TRUE(decision.refusal.empty());
      } else {
        // The refusal repeats the command byte for byte, whatever it holds: the empty command from
        // the remote page gives "Command  not allowed by ACL" with two spaces.
        EXPECT_EQ(decision.refusal, "Command " + c.command + " not allowed by ACL");
        EXPECT_TRUE(decision.entries.empty());
      }
    }
  }
}

// An allowed decision may have no entries. The channel fetch and "echo" pass without a row, so
// code that reads the entries must not take the first one for granted.
TEST_P(ProgramDecisions, GrantedCallsCarryTheirEntryExemptOnesCarryWhatWasFound) {
  const Decision granted = decide("plugin:window|title", local_url());
  ASSERT_TRUE(granted.allowed);
  ASSERT_EQ(granted.entries.size(), 1u);
  EXPECT_EQ(granted.entries.front().windows.front().text(), "main");

  for (const std::string& url : {local_url(), std::string(kStartUrl)}) {
    const Decision fetch = decide(names::kChannelFetchCommand, url);
    EXPECT_TRUE(fetch.allowed);
    EXPECT_TRUE(fetch.entries.empty());
  }
  const Decision own = decide("echo", local_url());
  EXPECT_TRUE(own.allowed);
  EXPECT_TRUE(own.entries.empty());
}

TEST_P(ProgramDecisions, OnlyTheWindowLabelMainIsGranted) {
  // The program's entries hold a window glob and no web view glob, so the web view label cannot
  // change the outcome: "main" with "other" passes, while "mai" with "main" fails.
  const std::pair<const char*, const char*> labels[] = {
      {"main", "main"}, {"main", "other"}, {"Main", "Main"}, {"MAIN", "main"},
      {"main2", "main2"}, {"mai", "main"}, {"main ", "main"}, {"", ""},
  };
  for (const auto& [window, webview] : labels) {
    const bool expected = std::string_view(window) == "main";
    EXPECT_EQ(decide("plugin:window|title", local_url(), window, webview).allowed, expected)
        << "window '" << window << "' web view '" << webview << "'";
  }
  // Channel data stays reachable from any window.
  EXPECT_TRUE(decide(names::kChannelFetchCommand, kStartUrl, "other", "other").allowed);
}

TEST_P(ProgramDecisions, EveryGrantedCommandLocalOnly) {
  const CommandAccessTable table = program_table().value();
  // Walks the table itself, so a command granted later is covered without being listed here.
  for (const auto& [command, entries] : table.allowed) {
    EXPECT_TRUE(decide(command, local_url()).allowed) << command;
    EXPECT_FALSE(decide(command, kStartUrl).allowed) << command;
    // A page that only looks local by its text.
    EXPECT_FALSE(decide(command, "https://ordavin.localhost.evil.example/").allowed) << command;
  }
}

TEST_P(ProgramDecisions, ScopeIsEmpty) {
  const Decision granted = decide("plugin:shell|open", local_url());
  ASSERT_TRUE(granted.allowed);
  // The program's entries carry no scope number and its table has no group scopes, so there is
  // nothing to collect on either side.
  const ScopeValues values = authority_.scope("plugin:shell|open", granted.entries);
  EXPECT_TRUE(values.allow.empty());
  EXPECT_TRUE(values.deny.empty());
}

// Leaving the remote pattern out is what makes the entry a local one. The scope is a key into the
// table's command_scopes, and validate() fails if that key is absent.
AccessEntry local_entry(std::optional<std::uint64_t> scope = std::nullopt) {
  return AccessEntry{std::nullopt, {LabelGlob::compile("main").value()}, {}, scope};
}

TEST(AccessAuthority, DeniesWinOverGrantsForTheirOriginClass) {
  CommandAccessTable table;
  table.allowed["plugin:window|title"] = {local_entry()};
  table.denied["plugin:window|title"] = {AccessEntry{UrlPattern::compile("https://*.example/*").value(), {}, {}, {}}};
  table.allowed["plugin:window|theme"] = {local_entry()};
  // The caller's window is "main" and this glob only fits "elsewhere", yet the call is refused
  // below. For a deny, the origin class decides and the labels are not looked at.
  table.denied["plugin:window|theme"] = {AccessEntry{std::nullopt, {LabelGlob::compile("elsewhere").value()}, {}, {}}};
  const AccessAuthority authority(std::move(table));
  const std::string local = local_origin_url();
  // A remote deny does not reach local callers; a local deny does, whatever its labels.
  EXPECT_TRUE(authority.decide("plugin:window|title", "main", "main", local).allowed);
  EXPECT_FALSE(authority.decide("plugin:window|theme", "main", "main", local).allowed);
}

TEST(AccessAuthority, RemoteEntriesApplyToMatchingPagesOnly) {
  CommandAccessTable table;
  table.allowed["plugin:window|title"] = {
      local_entry(),
      AccessEntry{UrlPattern::compile("https://*.ordavin.example/*").value(), {}, {LabelGlob::compile("main").value()}, {}},
  };
  const AccessAuthority authority(std::move(table));
  // Window "other" fits no window glob, so the web view label alone carries this call: one
  // matching label is enough.
  const Decision remote = authority.decide("plugin:window|title", "other", "main", kStartUrl);
  ASSERT_TRUE(remote.allowed);  // matched by its web view glob
  ASSERT_EQ(remote.entries.size(), 1u);
  EXPECT_TRUE(remote.entries.front().remote.has_value());
  // Both labels are "main" here, but the URL does not fit the remote pattern, and the local entry
  // does not count for a remote page.
  EXPECT_FALSE(authority.decide("plugin:window|title", "main", "main", "https://evil.example/").allowed);

  // The remote entry's web view glob would fit this call too. It is left out because a decision
  // returns only entries of the caller's origin class.
  const Decision local = authority.decide("plugin:window|title", "main", "main", local_origin_url());
  ASSERT_EQ(local.entries.size(), 1u);
  EXPECT_FALSE(local.entries.front().remote.has_value());
}

TEST(AccessAuthority, OwnCommandManifestSubjectsLocalCallsToTheCheck) {
  CommandAccessTable table;
  // With this flag set, a local call to an own command needs a row like any plugin command, so
  // "bytes" is refused where it would otherwise pass unchecked.
  table.own_command_manifest = true;
  table.allowed["echo"] = {local_entry()};
  const AccessAuthority authority(std::move(table));
  EXPECT_TRUE(authority.decide("echo", "main", "main", local_origin_url()).allowed);
  const Decision other = authority.decide("bytes", "main", "main", local_origin_url());
  EXPECT_FALSE(other.allowed);
  EXPECT_EQ(other.refusal, "Command bytes not allowed by ACL");
  EXPECT_FALSE(authority.decide("echo", "main", "main", kStartUrl).allowed);
}

TEST(AccessAuthority, ScopeJoinsEntryScopesAndTheGroupScope) {
  CommandAccessTable table;
  table.allowed["plugin:shell|open"] = {local_entry(7)};
  table.command_scopes[7] = ScopeValues{{nlohmann::json{{"url", "https://*"}}}, {nlohmann::json("file://*")}};
  // No entry refers to scope 8, so its value must not appear in any result. validate() accepts
  // such a spare scope.
  table.command_scopes[8] = ScopeValues{{nlohmann::json("unused")}, {}};
  table.group_scopes["shell"] = ScopeValues{{nlohmann::json(true)}, {}};
  table.group_scopes[std::string(kAppScopeGroup)] = ScopeValues{{}, {nlohmann::json(1)}};
  ASSERT_TRUE(table.validate().ok());
  const AccessAuthority authority(std::move(table));

  const Decision decision = authority.decide("plugin:shell|open", "main", "main", local_origin_url());
  ASSERT_TRUE(decision.allowed);
  const ScopeValues shell = authority.scope("plugin:shell|open", decision.entries);
  // Values of the entry's scope come first, then those of the group. The comparison is by order,
  // so joining them the other way round fails.
  EXPECT_EQ(shell.allow, (std::vector<nlohmann::json>{nlohmann::json{{"url", "https://*"}}, nlohmann::json(true)}));
  EXPECT_EQ(shell.deny, std::vector<nlohmann::json>{nlohmann::json("file://*")});

  // An own command falls under the application group, whose scope applies even when no entries are
  // passed.
  const ScopeValues own = authority.scope("echo", {});
  EXPECT_TRUE(own.allow.empty());
  EXPECT_EQ(own.deny, std::vector<nlohmann::json>{nlohmann::json(1)});

  EXPECT_EQ(scope_group("plugin:window|title"), "window");
  EXPECT_EQ(scope_group("plugin:__CHANNEL_STORE__|fetch"), "__CHANNEL_STORE__");
  EXPECT_EQ(scope_group("echo"), kAppScopeGroup);
}

TEST(CommandAccessTable, ValidateCatchesEmptyRowsAndDanglingScopes) {
  // A row without entries is an error and not another way of writing "refused".
  CommandAccessTable empty_row;
  empty_row.allowed["plugin:window|title"] = {};
  EXPECT_FALSE(empty_row.validate().ok());
  CommandAccessTable dangling;
  dangling.allowed["plugin:window|title"] = {local_entry(3)};
  EXPECT_FALSE(dangling.validate().ok());
}

TEST(AccessAuthority, ConcurrentCallsSeeTheSameAnswers) {
  const AccessAuthority authority(program_table().value());
  const std::string local = local_origin_url();
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (std::size_t t = 0; t < wrong.size(); ++t) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    // Each thread writes only its own counter, so the counters need no lock, and the authority is
    // shared without one.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if (!authority.decide("plugin:window|title", "main", "main", local).allowed) ++wrong[t];
        if (authority.decide("plugin:window|title", "main", "main", kStartUrl).allowed) ++wrong[t];
      }
    });
  }
  // All threads must be joined before the counters are read, and before the locals they hold by
  // reference go away.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace ordavin::access
