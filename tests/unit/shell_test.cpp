/*
 * Follows an open request from its pattern text to the hand-off. A pattern is compiled into a
 * scope that admits or rejects targets, a browser name is lower-cased and looked up in a table,
 * and the plugin joins the two: it hands on only what its scope admits. The first tests take these
 * parts one by one, the fixture ShellPluginTest runs the plugin with a recording hand-off, and
 * AssembledShell puts that same plugin into a built host and reaches it through the page endpoint.
 * In each of these plugin tests, setup() comes before scope() and open(), because it turns the
 * manifest's settings into the scope.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/context.hpp"
#include "app/hooks_factory.hpp"
#include "app/host.hpp"
#include "app/startup.hpp"
#include "commands/open_scope.hpp"
#include "commands/shell.hpp"
#include "support/log.hpp"
#include "support/names.hpp"
#include "support/unicode_case.hpp"
#include "bridge_fakes.hpp"

namespace ordavin::commands {
namespace {

// ---- the default open scope -----------------------------------------------------------------

struct ScopeCase {
  const char* target;
  bool admitted;
};

TEST(OpenScope, DefaultPatternTable) {
  auto scope = OpenScope::compile(kDefaultOpenPattern);
  ASSERT_TRUE(scope) << scope.message();
  const ScopeCase cases[] = {
      // telephone: the first character after the colon must be a word character, and the
      // pattern needs at least one more character after it
      {"tel:+12345", false},
      {"tel:12345", true},
      {"tel:1", false},
      {"tel:12", true},
      // mail: a recipient, not a query
      {"mailto:?subject=x", false},
      {"mailto:a", false},
      {"mailto:ab", true},
      {"mailto:someone@example.com", true},
      // web: two characters after the double slash
      {"https://a", false},
      {"https://ab", true},
      {"http://ab", true},
      {"https://example.com/path?q=1", true},
      {"HTTP://ab", false},
      {"Https://ab", false},
      {"httpx://ab", false},
      {"https:/ab", false},
      {" https://ab", false},  // anchored at the start
      // other schemes
      {"file:///etc/passwd", false},
      {"ftp://example.com", false},
      {"javascript:alert(1)", false},
      {"/home/user", false},
      {"", false},
      // letters, marks, digits and connector punctuation of any script are word characters
      {"https://日本.example", true},
      {"mailto:мария@example.com", true},
      {"tel:١٢٣", true},          // Arabic-Indic digits
      {"https://e\u0301x", true},  // combining acute accent
      {"https://_x", true},        // low line
      {"https://\u203Fx", true},   // undertie, connector punctuation
      {"https://\u00A0x", false},  // no-break space
      {"https://\U0001F600x", false},  // emoji
      {"https://-x", false},
      // `.` stops at a line feed; what follows the first line is not examined
      {"https://a\nb", false},
      {"https://ab\n", true},
      {"https://ab\nfile:///etc", true},
      {"tel:1\n2", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scope->admits(c.target), c.admitted) << '"' << c.target << '"';
  }
  // The scope the host is built with compiles on its first use, which may come from several
  // workers at once; it judges as the compiled one does.
  const OpenScope deferred = OpenScope::deferred(kDefaultOpenPattern);
  // The pattern text can be read before the first admits() call, so asking for it does not depend
  // on the compilation having taken place.
  EXPECT_EQ(deferred.pattern(), kDefaultOpenPattern);
  std::vector<std::thread> workers;
  std::mutex mutex;
  std::vector<std::string> wrong;
  for (int worker = 0; worker < 4; ++worker) {
    // Each worker gets its own copy, made here on the test's thread, and judges the whole table.
    // The table is shared but only read; the mutex is needed for the list of wrong targets alone.
    // A target judged wrongly by all four workers appears in that list four times.
    workers.emplace_back([&, copy = deferred] {
      for (const auto& c : cases) {
        if (copy.admits(c.target) == c.admitted) continue;
        std::lock_guard lock(mutex);
        wrong.emplace_back(c.target);
      }
    });
  }
  // The joins must come before the list is read below, since that read takes no lock.
  for (auto& worker : workers) worker.join();
  // The message is built only when the expectation fails, so front() is not reached while the list
  // is empty.
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " targets judged otherwise, the first: \"" << wrong.front() << '"';
}

// This pattern has to compile like any other and still reject everything, the empty target
// included. The plugin quotes it in its refusal when opening is switched off, as
// SwitchedOffRefusesEveryTargetAndWarns checks.
TEST(OpenScope, NeverMatchingPatternMatchesNothing) {
  auto scope = OpenScope::compile(kNeverMatchingPattern);
  ASSERT_TRUE(scope) << scope.message();
  for (const char* target : {"", "x", "https://example.com", "\n", " ", "\xE3\x80\x80"}) {
    EXPECT_FALSE(scope->admits(target)) << target;
  }
}

// ---- custom patterns from the settings --------------------------------------------------------

TEST(OpenScope, CustomPatternMustMatchTheWholeTarget) {
  // compile_whole() adds the anchors itself, so a settings pattern is written without them. Here
  // `\w*` accepts "straße" because ß is a word character, but stops at the slash in "a/b", where
  // the end of the text is then required.
  auto scope = OpenScope::compile_whole(R"(https://example\.com/\w*)");
  ASSERT_TRUE(scope) << scope.message();
  EXPECT_EQ(scope->pattern(), R"(^https://example\.com/\w*$)");
  EXPECT_TRUE(scope->admits("https://example.com/"));
  EXPECT_TRUE(scope->admits("https://example.com/straße"));
  EXPECT_FALSE(scope->admits("https://example.com/a/b"));
  EXPECT_FALSE(scope->admits("https://example.com.evil/"));
  EXPECT_FALSE(scope->admits("xhttps://example.com/"));
  EXPECT_FALSE(scope->admits("https://example.com/a\n"));  // `$` is the end of the text
}

TEST(OpenScope, AlternativesOfACustomPatternAreAnchoredTogether) {
  // Wrapped literally, "^a|b$" would admit anything starting with "a" or ending with "b".
  auto scope = OpenScope::compile_whole("https://a\\.example/|https://b\\.example/");
  ASSERT_TRUE(scope) << scope.message();
  // pattern() reports the text with the anchors simply put around it, while matching treats the
  // alternatives as one group. The two rejected targets below tell these apart: read literally,
  // the reported text would admit the first by its beginning and the second by its end.
  EXPECT_EQ(scope->pattern(), "^https://a\\.example/|https://b\\.example/$");
  EXPECT_TRUE(scope->admits("https://a.example/"));
  EXPECT_TRUE(scope->admits("https://b.example/"));
  EXPECT_FALSE(scope->admits("https://a.example/anything"));
  EXPECT_FALSE(scope->admits("file:///x#https://b.example/"));
}

TEST(OpenScope, InvalidPatternNamesTheWrappedForm) {
  // The lone parenthesis is never closed. The message quotes the wrapped text rather than the
  // setting, so a maintainer who changes the wrapping changes what users see in this error.
  auto scope = OpenScope::compile_whole("https://(");
  ASSERT_FALSE(scope);
  EXPECT_TRUE(scope.message().starts_with("invalid regex ^https://($: ")) << scope.message();
  EXPECT_NE(scope.message().find("missing )"), std::string::npos) << scope.message();

  // A negated `\W` among the members of a class is refused with a message of its own. Outside a
  // class `\W` works, and so does `[^\w]`; `\S` is accepted even inside a class, as the table in
  // the next test shows.
  auto in_class = OpenScope::compile_whole(R"([\W-]+)");
  ASSERT_FALSE(in_class);
  EXPECT_EQ(in_class.message(), R"(invalid regex ^[\W-]+$: \W cannot be used inside a character class)");
}

TEST(OpenScope, TranslatesPerlClassesToUnicodeOnes) {
  struct Case {
    const char* pattern;
    const char* admitted;
    const char* rejected;
  };
  // Each pattern comes with one text it admits and one it rejects, so a translation that matched
  // everything or nothing would fail its row. The texts mostly lie outside ASCII: `^\S+$` must
  // reject a text holding U+2028 because that line separator counts as white space, and `^\D+$`
  // must reject an Arabic-Indic digit.
  const Case cases[] = {
      {R"(^\w+$)", "żółw_١", "a b"},
      {R"(^[\w.]+$)", "ü.ß", "a-b"},
      {R"(^[^\w]+$)", "-- ", "a"},
      {R"(^\W+$)", "\u00A0-", "é"},
      {R"(^\d+$)", "१२३", "1a"},
      {R"(^\D+$)", "abc", "a١"},
      {R"(^\s+$)", "\u3000\u2003 ", "x"},
      {R"(^[\s,]+$)", "\u00A0,", "x"},
      {R"(^\S+$)", "日本", "a\u2028b"},
      {R"(^[\S]+$)", "ab", "a\u00A0"},
      {R"(^\\w$)", "\\w", "a"},             // an escaped backslash, then a letter
      {R"(^\Q\w\E$)", "\\w", "a"},          // a quoted run is literal
      {R"(^[]\w]+$)", "]é", "-"},           // a leading ] is a member of the class
      {R"(^[[:digit:]\w]+$)", "7ä", "-"},   // POSIX class left alone
      {R"(^\pL\p{Greek}$)", "aλ", "ab"},     // other escapes pass through
  };
  for (const auto& c : cases) {
    auto scope = OpenScope::compile(c.pattern);
    ASSERT_TRUE(scope) << c.pattern << ": " << scope.message();
    EXPECT_TRUE(scope->admits(c.admitted)) << c.pattern << " on " << c.admitted;
    EXPECT_FALSE(scope->admits(c.rejected)) << c.pattern << " on " << c.rejected;
  }
}

// ---- settings --------------------------------------------------------------------------------

TEST(OpenScope, FromSettings) {
  using nlohmann::json;
  // Null settings, settings without the key, true and null all mean the default pattern. The
  // result has two layers: the outer one tells whether the settings were valid, the inner optional
  // whether opening is switched on at all.
  for (const json& settings : {json(), json::object(), json{{"open", true}}, json{{"open", nullptr}}}) {
    auto scope = open_scope_from_settings(settings);
    ASSERT_TRUE(scope) << settings << ": " << scope.message();
    ASSERT_TRUE(scope->has_value()) << settings;
    EXPECT_EQ((*scope)->pattern(), kDefaultOpenPattern);
  }

  // Switching off is a success with an empty optional, not an error, so callers must test both
  // layers before using the scope.
  auto off = open_scope_from_settings(json{{"open", false}});
  ASSERT_TRUE(off) << off.message();
  EXPECT_FALSE(off->has_value());

  auto custom = open_scope_from_settings(json{{"open", "mailto:.+"}});
  ASSERT_TRUE(custom) << custom.message();
  ASSERT_TRUE(custom->has_value());
  EXPECT_EQ((*custom)->pattern(), "^mailto:.+$");

  // A bad pattern is an error and does not fall back to the default, which would admit targets the
  // settings never named.
  auto invalid = open_scope_from_settings(json{{"open", "[a"}});
  ASSERT_FALSE(invalid);
  EXPECT_TRUE(invalid.message().starts_with("invalid regex ^[a$: ")) << invalid.message();

  // Values of another type, and settings that are not an object, are errors too; only an absent or
  // null value counts as not set.
  EXPECT_FALSE(open_scope_from_settings(json{{"open", 1}}));
  EXPECT_FALSE(open_scope_from_settings(json("open")));
}

TEST(OpenScope, RejectionText) {
  // The pattern is quoted as it stands, without escaping. Other tests build their expected text
  // with this function, so this literal is what pins the wording.
  EXPECT_EQ(scope_rejection_text(kDefaultOpenPattern),
            R"(Scoped command argument at position 0 was found, but failed regex validation ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
}

// ---- Unicode lower-casing and the program table -----------------------------------------------

TEST(UnicodeCase, FullLowerCaseMapping) {
  // Malformed UTF-8 becomes U+FFFD rather than an error. The cut-off sequence after the "a" is a
  // valid beginning and yields one replacement character, whereas the bytes of an encoded
  // surrogate or an overlong form cannot begin a valid sequence together, so each byte yields its
  // own: three and two.
  const std::pair<const char*, const char*> cases[] = {
      {"Google CHROME", "google chrome"},
      {"ÄÖÜ ÉÈ", "äöü éè"},
      {"ΣΑΣ", "σασ"},                  // no final-sigma context rule
      {"\u0130", "i\u0307"},           // capital I with dot above: two code points
      {"\u212A", "k"},                 // Kelvin sign
      {"\u212B", "\u00E5"},            // Angstrom sign
      {"\U00010400", "\U00010428"},    // Deseret, four-byte UTF-8
      {"ǅ", "ǆ"},                      // title-case digraph
      {"日本語 123 -_", "日本語 123 -_"},
      {"\xFF", "\uFFFD"},
      {"a\xE2\x82", "a\uFFFD"},                    // truncated sequence
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},      // encoded surrogate
      {"\xC0\xAF", "\uFFFD\uFFFD"},                // overlong
      // Unicode 15 adds no lower-case mapping; these come from the older parts of the data.
      {"\u1C90", "\u10D0"},                      // Georgian Mtavruli (Unicode 11)
      {"\U00010570", "\U00010597"},              // Vithkuqi (Unicode 14)
      {"\U0001E900", "\U0001E922"},              // Adlam
      {"\u1F88", "\u1F80"},                      // title-case Greek: the same in both files
      {"\u00CC", "\u00EC"},                      // the Lithuanian row of SpecialCasing is conditional
      {"\u00DF", "\u00DF"},                      // SpecialCasing row whose lower case is itself
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(utf8_to_lower(in), out) << in;
}

TEST(ShellProgram, TableAndLowerCasing) {
  // The name is lower-cased first and then looked up whole, so "GOOGLE CHROME" becomes "google
  // chrome" and from there the program "google-chrome".
  const std::pair<const char*, const char*> accepted[] = {
      {"open", "open"},         {"start", "start"},
      {"xdg-open", "xdg-open"}, {"gio", "gio"},
      {"gnome-open", "gnome-open"}, {"kde-open", "kde-open"},
      {"wslview", "wslview"},   {"firefox", "firefox"},
      {"chrome", "google-chrome"}, {"google chrome", "google-chrome"},
      {"chromium", "chromium"}, {"safari", "safari"},
      {"Google Chrome", "google-chrome"}, {"GOOGLE CHROME", "google-chrome"},
      {"FireFox", "firefox"},   {"XDG-Open", "xdg-open"},
      {"\u212Ade-open", "kde-open"},  // the Kelvin sign lower-cases to "k"
  };
  for (const auto& [name, program] : accepted) {
    auto got = program_from_name(name);
    ASSERT_TRUE(got) << name << ": " << got.message();
    EXPECT_EQ(*got, program) << name;
  }
  for (const char* name : {"google-chrome", "googlechrome", " firefox", "firefox ", "", "G\u0130O", "sh", "edge",
                           "firefox\n", "xdg_open"}) {
    auto got = program_from_name(name);
    ASSERT_FALSE(got) << name;
    // The message repeats the name as it was given, before lower-casing.
    EXPECT_EQ(got.message(), std::string("unknown program ") + name);
  }
}

TEST(ShellProgram, OpenArguments) {
  using nlohmann::json;
  // The full command name goes in, yet the messages expected below call the command just `open`.
  const auto decode = [](json body) { return decode_open_args(bridge::Args("plugin:shell|open", bridge::InvokeBody(body))); };

  // A missing `with` and a null one both leave the program unset.
  for (const json& body : {json{{"path", "https://ab.example/"}}, json{{"path", "https://ab.example/"}, {"with", nullptr}}}) {
    auto args = decode(body);
    ASSERT_TRUE(args) << body << ": " << args.message();
    EXPECT_EQ(args->path, "https://ab.example/");
    EXPECT_FALSE(args->program.has_value()) << body;
  }
  auto named = decode({{"path", "x"}, {"with", "Google Chrome"}});
  ASSERT_TRUE(named) << named.message();
  // The program table is applied while decoding, so the plugin receives the executable's name and
  // not what the page wrote.
  EXPECT_EQ(named->program, "google-chrome");

  // Null is treated differently for the two keys: for `path` it is reported as a missing key,
  // while for `with` it is accepted above. Wrong types are named in the message, a number together
  // with its value.
  const std::pair<json, const char*> failures[] = {
      {{{"path", "x"}, {"with", "Netscape"}}, "invalid args `with` for command `open`: unknown program Netscape"},
      {{{"path", "x"}, {"with", 5}}, "invalid args `with` for command `open`: invalid type: integer `5`, expected a string"},
      {{{"path", "x"}, {"with", json::array({"firefox"})}},
       "invalid args `with` for command `open`: invalid type: sequence, expected a string"},
      {json::object(), "invalid args `path` for command `open`: command open missing required key path"},
      {{{"path", nullptr}}, "invalid args `path` for command `open`: command open missing required key path"},
      {{{"path", 7}}, "invalid args `path` for command `open`: invalid type: integer `7`, expected a string"},
  };
  for (const auto& [body, text] : failures) {
    auto args = decode(body);
    ASSERT_FALSE(args) << body;
    EXPECT_EQ(args.message(), text);
  }
}

// ---- the plugin -------------------------------------------------------------------------------

struct Call {
  // One recorded hand-off, with the arguments exactly as the plugin passed them on. An empty
  // program means that the page named none.
  std::string path;
  std::optional<std::string> program;
};

class ShellPluginTest : public ::testing::Test {
 protected:
  // The returned plugin records into this fixture, so it must not be called after the fixture is
  // gone. Every call gets the same answer, success unless a test passes an error. The call is
  // recorded before the answer is given, so a failing hand-off is counted as well.
  ShellPlugin make(Status answer = {}) {
    return ShellPlugin([this, answer](const std::string& path, const std::optional<std::string>& program) {
      std::lock_guard lock(mutex_);
      calls_.push_back({path, program});
      return answer;
    });
  }
  static host::Context context_with(nlohmann::json shell_settings) {
    host::Context context;
    // A null argument leaves the manifest without any shell entry, which is how the tests ask for
    // the default scope; an object becomes the entry.
    if (!shell_settings.is_null()) context.manifest.plugins["shell"] = std::move(shell_settings);
    return context;
  }

  // Guards the recording, because the hand-off may run on a thread other than the test's. Tests
  // read the list without the lock, and may do so only once the call they wait for has returned or
  // been answered.
  std::mutex mutex_;
  std::vector<Call> calls_;
};

TEST_F(ShellPluginTest, ProgramManifestGivesTheDefaultScope) {
  ShellPlugin plugin = make();
  EXPECT_EQ(plugin.name(), "shell");
  ASSERT_TRUE(plugin.setup(context_with(nullptr)));
  ASSERT_TRUE(plugin.scope().has_value());
  EXPECT_EQ(plugin.scope()->pattern(), kDefaultOpenPattern);
}

// Spaces and quotes must arrive as they are: the plugin only judges the target and does not encode
// or trim it. The program is passed through as well, already in its table form.
TEST_F(ShellPluginTest, AdmittedTargetsReachTheHandoffUnchanged) {
  ShellPlugin plugin = make();
  ASSERT_TRUE(plugin.setup(context_with(nullptr)));
  ASSERT_TRUE(plugin.open("https://example.com/a b?\"q\"", std::nullopt));
  ASSERT_TRUE(plugin.open("mailto:someone@example.com", std::string("google-chrome")));
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[0].path, "https://example.com/a b?\"q\"");
  EXPECT_FALSE(calls_[0].program.has_value());
  EXPECT_EQ(calls_[1].path, "mailto:someone@example.com");
  EXPECT_EQ(calls_[1].program, "google-chrome");
}

TEST_F(ShellPluginTest, RejectedTargetsNeverReachTheHandoff) {
  ShellPlugin plugin = make();
  ASSERT_TRUE(plugin.setup(context_with(nullptr)));
  // Naming a known program does not help a rejected target; the scope decides before the hand-off
  // is called, and the recorded list stays empty.
  for (const char* target : {"file:///etc/passwd", "/usr/bin/xterm", "tel:+1234", "https://a"}) {
    Status s = plugin.open(target, std::string("firefox"));
    ASSERT_FALSE(s) << target;
    EXPECT_EQ(s.message(), scope_rejection_text(kDefaultOpenPattern));
  }
  EXPECT_TRUE(calls_.empty());
}

TEST_F(ShellPluginTest, HandoffFailureIsAShellIoError) {
  ShellPlugin plugin = make(Error{"Operation not supported (os error 95)"});
  ASSERT_TRUE(plugin.setup(context_with(nullptr)));
  Status s = plugin.open("https://example.com", std::nullopt);
  ASSERT_FALSE(s);
  // The plugin puts its own prefix before the hand-off's message, which tells this failure apart
  // from a scope rejection.
  EXPECT_EQ(s.message(), "Scoped shell IO error: Operation not supported (os error 95)");
}

TEST_F(ShellPluginTest, SwitchedOffRefusesEveryTargetAndWarns) {
  ShellPlugin plugin = make();
  ASSERT_TRUE(plugin.setup(context_with({{"open", false}})));
  EXPECT_FALSE(plugin.scope().has_value());

  std::vector<std::pair<log::Level, std::string>> records;
  // Installed after setup(), so the single record expected below has to come from open() itself.
  auto previous = log::set_sink([&](log::Level level, std::string_view /*target*/, std::string_view message) {
    records.emplace_back(level, std::string(message));
  });
  Status s = plugin.open("https://example.com", std::nullopt);
  // The old sink goes back before any assertion can end the test, since the temporary one writes
  // into a local vector that would no longer exist.
  log::set_sink(previous);

  ASSERT_FALSE(s);
  // With no scope to quote, the refusal names the never-matching pattern in its place.
  EXPECT_EQ(s.message(), scope_rejection_text(kNeverMatchingPattern));
  EXPECT_TRUE(calls_.empty());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].first, log::Level::Warn);
  EXPECT_TRUE(records[0].second.starts_with("open() command called but the plugin configuration denies calls from JavaScript"));
  EXPECT_NE(records[0].second.find("`plugins > shell > open`"), std::string::npos);
}

TEST_F(ShellPluginTest, CustomAndInvalidSettings) {
  ShellPlugin custom = make();
  ASSERT_TRUE(custom.setup(context_with({{"open", "https://docs\\.example/.*"}})));
  EXPECT_TRUE(custom.open("https://docs.example/x", std::nullopt));
  Status rejected = custom.open("https://example.com", std::nullopt);
  ASSERT_FALSE(rejected);
  // The rejection quotes the custom pattern in its wrapped form, not the default one.
  EXPECT_EQ(rejected.message(), scope_rejection_text("^https://docs\\.example/.*$"));

  ShellPlugin invalid = make();
  // The pattern is compiled in setup(), so a mistake in the settings shows there and not at the
  // first open().
  Status failed = invalid.setup(context_with({{"open", "(unclosed"}}));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.message().starts_with("invalid regex ^(unclosed$: ")) << failed.message();
}

TEST(ShellScript, LinkInterceptionScriptIsFilled) {
  const std::string_view script = ShellPlugin::init_script();
  EXPECT_NE(script.find("window['__ORDAVIN_BRIDGE__'].invoke('plugin:shell|open', { path: href })"),
            std::string_view::npos);
  // An @ left in the text would be a placeholder that was not filled in, so the script may not use
  // that character for anything else.
  EXPECT_EQ(script.find('@'), std::string_view::npos);
}

// ---- through the page bridge, as the program assembles it -------------------------------------

using testing::FakeRuntime;

// Runs the recording plugin inside a host built with the program's own context and hooks. The host
// is declared after the runtime it was built on and is therefore destroyed first; the recording
// list in the base class outlives both.
class AssembledShell : public ShellPluginTest {
 protected:
  void SetUp() override {
    app::HostBuilder builder = app::HostBuilder::create().value();
    builder.add_plugin(std::make_unique<ShellPlugin>(make()));
    host_.emplace(std::move(builder), app::build_context(), app::HostConfig{.hooks_factory = app::program_hooks()});
    // The builder has been moved into the host by now, so the invoke key is later read back
    // through host_->builder(). A failed assertion here keeps the test body from running.
    Status built = host_->build(runtime_);
    ASSERT_TRUE(built.ok()) << built.message();
  }

  // One endpoint call; returns (response header, body).
  std::pair<std::string, std::string> call(const std::string& cmd, const std::string& origin, const std::string& body) {
    host::HttpRequest r;
    r.method = "POST";
    // The command must come in already percent-encoded: "plugin%3Ashell%7Copen" stands for
    // "plugin:shell|open".
    r.url = "ipc://localhost/" + cmd;
    r.headers = {{"Content-Type", "application/json"}, {"Ordavin-Invoke-Key", host_->builder().invoke_key},
                 {"Origin", origin}, {"Ordavin-Callback", "1"}, {"Ordavin-Error", "2"}};
    r.body.assign(body.begin(), body.end());
    std::optional<host::HttpResponse> answer;
    host_->hooks().ipc_request(runtime_.main_view, std::move(r), [&](host::HttpResponse a) { answer = std::move(a); });
    // The reply may need work queued for the UI thread, so this thread drains that queue between
    // waits. 400 rounds of 5 ms give up after roughly two seconds.
    for (int i = 0; i < 400 && !answer; ++i) {
      runtime_.ui.drain();
      if (!answer) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Neither this marker nor "<absent>" equals "ok" or "error", so a lost reply cannot pass for a
    // real one in a comparison.
    if (!answer) return {"<no answer>", ""};
    std::string header = "<absent>";
    for (const auto& [k, v] : answer->headers) {
      if (k == names::kResponseHeader) header = v;
    }
    return {header, std::string(answer->body.begin(), answer->body.end())};
  }

  FakeRuntime runtime_;
  std::optional<app::Host> host_;
};

TEST_F(AssembledShell, LocalPagesOpenRemotePagesAreRefused) {
  using R = std::pair<std::string, std::string>;
  const std::string local = "ordavin://localhost";
  const std::string open = "plugin%3Ashell%7Copen";
  EXPECT_EQ(call(open, local, R"({"path":"https://ab.example/x"})"), R("ok", "null"));
  // "CHROME" passes through lower-casing and the table and is recorded below as "google-chrome".
  EXPECT_EQ(call(open, local, R"({"path":"https://ab.example/y","with":"CHROME"})"), R("ok", "null"));
  EXPECT_EQ(call(open, local, R"({"path":"file:///etc/passwd"})"),
            R("error", nlohmann::json(scope_rejection_text(kDefaultOpenPattern)).dump()));
  EXPECT_EQ(call(open, local, R"({"path":"https://ab.example/","with":"lynx"})"),
            R("error", R"("invalid args `with` for command `open`: unknown program lynx")"));
  // The target would pass the scope; it is the origin that is refused, and the message comes from
  // the access list and not from the plugin.
  for (const std::string remote : {"https://chat.ordavin.example", "http://127.0.0.1:8080"}) {
    EXPECT_EQ(call(open, remote, R"({"path":"https://ab.example/z"})"),
              R("error", R"("Command plugin:shell|open not allowed by ACL")"));
  }
  // These commands are refused even for the local page, so `open` is the only one of the five
  // tried here that it may call.
  for (const std::string word : {"execute", "spawn", "stdin_write", "kill"}) {
    EXPECT_EQ(call("plugin%3Ashell%7C" + word, local, "{}"),
              R("error", "\"Command plugin:shell|" + word + " not allowed by ACL\""));
  }
  // Only the first two requests reached the hand-off; the bad target, the unknown program and the
  // refused commands left no record.
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[0].path, "https://ab.example/x");
  EXPECT_FALSE(calls_[0].program.has_value());
  EXPECT_EQ(calls_[1].path, "https://ab.example/y");
  EXPECT_EQ(calls_[1].program, "google-chrome");
}

TEST_F(AssembledShell, LinkInterceptionComesFirstAmongTheGroupScripts) {
  auto scripts = host_->hooks().init_scripts("main", "main", false);
  ASSERT_TRUE(scripts.ok()) << scripts.message();
  // bridge global, transport (both halves), metadata, core bundle, then shell, path, event and
  // window.
  ASSERT_EQ(scripts->size(), 9u);
  // Counting from zero, the bridge global is 0, the transport halves are 1 and 2, metadata 3 and
  // the core bundle 4, which puts the shell script at 5 and path at 6. Each added or removed
  // script before it shifts these numbers.
  EXPECT_EQ((*scripts)[5].text, "(function () { " + std::string(ShellPlugin::init_script()) + " })();");
  EXPECT_NE((*scripts)[6].text.find("plugins, 'path'"), std::string::npos);
}

TEST(ShellStartup, InvalidScopeStopsStartUp) {
  app::Startup s;
  s.make_shell_plugin = [] {
    return make_shell_plugin([](const std::string&, const std::optional<std::string>&) { return Status{}; });
  };
  // Starts from the program's real context and changes only the shell entry, so the unclosed
  // parenthesis is the one thing that can stop the build.
  s.build_context = [] {
    host::Context context = app::build_context();
    context.manifest.plugins["shell"] = {{"open", "https://(x"}};
    return context;
  };
  // Stops after build(), whose error becomes the result of the run step; app::run then turns it
  // into the message and exit code checked below.
  s.run_host = [](app::HostBuilder builder, host::Context context) -> Status {
    FakeRuntime runtime;
    app::Host host(std::move(builder), std::move(context), app::HostConfig{.hooks_factory = app::program_hooks()});
    return host.build(runtime);
  };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(app::run(std::move(s)), 101);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\nerror while running Ordavin desktop app: invalid regex ^https://(x$: missing ): "),
            std::string::npos)
      << err;
}

}  // namespace
}  // namespace ordavin::commands
