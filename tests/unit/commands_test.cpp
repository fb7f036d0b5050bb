#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/context.hpp"
#include "app/hooks_factory.hpp"
#include "app/host.hpp"
#include "app/startup.hpp"
#include "support/names.hpp"
#include "bridge_fakes.hpp"
#include "access/catalogue.hpp"
#include "commands/builtin.hpp"
#include "commands/path.hpp"
#include "commands/path_strings.hpp"
#include "commands/shell.hpp"
#include "testing/test_commands.hpp"

namespace ordavin::commands {
namespace {


TEST(Paths, StringRulesOfBothPlatforms) {
  struct Case {
    Platform os;
    std::string in;
    std::string normalized, dir, base;
  };
  // Only normalize resolves dots; dirname and basename cut the text as it stands, so the first row
  // keeps "/a/b/../c/." as its directory. Normalizing keeps a trailing separator, and dots cannot
  // climb above a root, so "/.." becomes "/". "C:x" is relative to the drive: x cancels one "..",
  // and the other remains as "C:..".
  const std::vector<Case> cases = {
      {Platform::Linux, "/a/b/../c/./d.txt", "/a/c/d.txt", "/a/b/../c/.", "d.txt"},
      {Platform::Linux, "a//b/", "a/b/", "a", "b"},
      {Platform::Linux, "../../x", "../../x", "../..", "x"},
      {Platform::Linux, "/", "/", "/", ""},
      {Platform::Linux, "", ".", ".", ""},
      {Platform::Linux, "/..", "/", "/", ".."},
      {Platform::Windows, "C:\\a\\..\\b/c", "C:\\b\\c", "C:\\a\\..\\b", "c"},
      {Platform::Windows, "C:x\\..\\..", "C:..", "C:x\\..", ".."},
      {Platform::Windows, "\\\\srv\\share\\d\\f.md", "\\\\srv\\share\\d\\f.md", "\\\\srv\\share\\d", "f.md"},
      {Platform::Windows, "C:\\", "C:\\", "C:\\", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths::normalize(c.os, c.in), c.normalized) << c.in;
    EXPECT_EQ(paths::dirname(c.os, c.in), c.dir) << c.in;
    EXPECT_EQ(paths::basename(c.os, c.in), c.base) << c.in;
  }
  // Empty parts are skipped and the result is normalized: a/../b/c/ becomes b/c/.
  EXPECT_EQ(paths::join(Platform::Linux, {"a", "", "../b", "c/"}), "b/c/");
  EXPECT_EQ(paths::join(Platform::Linux, {}), ".");
  EXPECT_EQ(paths::join(Platform::Windows, {"C:\\x", "y/z"}), "C:\\x\\y\\z");
  // An absolute part discards what came before it, so "/b" replaces "a", and "c/.." then cancels
  // itself out. The working directory is used only when no part is absolute, as in the next check.
  EXPECT_EQ(paths::resolve(Platform::Linux, {"a", "/b", "c/.."}, "/cwd"), "/b");
  EXPECT_EQ(paths::resolve(Platform::Linux, {"a"}, "/cwd"), "/cwd/a");
  EXPECT_EQ(paths::resolve(Platform::Windows, {"D:\\x", "..\\y"}, "C:\\cwd"), "D:\\y");
  EXPECT_EQ(paths::basename(Platform::Linux, "/a/file.html", ".html"), "file");
  // A suffix that makes up the whole name is not removed, so the result is not empty.
  EXPECT_EQ(paths::basename(Platform::Linux, "/a/.html", ".html"), ".html");
  EXPECT_EQ(*paths::extname(Platform::Linux, "/a/file.tar.gz"), "gz");
  // A leading dot marks a hidden file, not an extension. Having no extension is an error rather
  // than an empty string.
  EXPECT_FALSE(paths::extname(Platform::Linux, "/a/.bashrc").ok());
  EXPECT_FALSE(paths::extname(Platform::Linux, "/a/file").ok());
  EXPECT_TRUE(paths::is_absolute(Platform::Linux, "/x"));
  EXPECT_FALSE(paths::is_absolute(Platform::Linux, "x/y"));
  EXPECT_TRUE(paths::is_absolute(Platform::Windows, "C:/x"));
  EXPECT_TRUE(paths::is_absolute(Platform::Windows, "\\\\srv\\share"));
  // A drive letter without a separator after it still depends on the current directory of that
  // drive.
  EXPECT_FALSE(paths::is_absolute(Platform::Windows, "C:x"));
}

TEST(Paths, DirectoriesFollowThePlatformRules) {
  PathEnvironment linux_env;
  linux_env.os = Platform::Linux;
  linux_env.identifier = "com.example.app";
  std::map<std::string, std::string> vars{{"HOME", "/home/u"}, {"XDG_CACHE_HOME", "/var/cache/u"}};
  // Captures vars by reference, so assigning vars later also changes what copies of this
  // environment see. The Windows half depends on that.
  linux_env.env = [&](std::string_view n) -> std::optional<std::string> {
    auto it = vars.find(std::string(n));
    return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  // Answers for one path only, which shows that the user directories file is looked up under the
  // default config directory when no variable moves it.
  linux_env.read_file = [](const std::string& path) -> std::optional<std::string> {
    if (path != "/home/u/.config/user-dirs.dirs") return std::nullopt;
    return "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_MUSIC_DIR=\"$HOME/\"\n";
  };
  // With no config variable in vars, the directory falls back to a fixed place under HOME. The
  // cache directory on the next line follows its variable instead.
  EXPECT_EQ(*resolve_directory(linux_env, BaseDirectory::Config), "/home/u/.config");
  EXPECT_EQ(*resolve_directory(linux_env, BaseDirectory::AppCache), "/var/cache/u/com.example.app");
  EXPECT_EQ(*resolve_directory(linux_env, BaseDirectory::AppLog), "/home/u/.local/share/com.example.app/logs");
  EXPECT_EQ(*resolve_directory(linux_env, BaseDirectory::Download), "/home/u/Downloads");
  // The music entry points at the home directory itself, which is how such an entry is switched
  // off.
  EXPECT_EQ(resolve_directory(linux_env, BaseDirectory::Audio).message(), "unknown path");  // disabled entry
  // Unlike config or temp, this directory has no fallback when vars lacks an entry for it.
  EXPECT_EQ(resolve_directory(linux_env, BaseDirectory::Runtime).message(), "unknown path");
  EXPECT_EQ(*resolve_directory(linux_env, BaseDirectory::Temp), "/tmp");

  // The copy keeps the identifier and both callbacks; only the platform and, through the shared
  // vars, the variables change.
  PathEnvironment win = linux_env;
  win.os = Platform::Windows;
  vars = {{"USERPROFILE", "C:\\Users\\u"}, {"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"}};
  EXPECT_EQ(*resolve_directory(win, BaseDirectory::Document), "C:\\Users\\u\\Documents");
  EXPECT_EQ(*resolve_directory(win, BaseDirectory::AppLocalData), "C:\\Users\\u\\AppData\\Local\\com.example.app");
  // Nothing in vars names the roaming directory, and it is not derived from the profile or
  // replaced by the local one.
  EXPECT_EQ(resolve_directory(win, BaseDirectory::Config).message(), "unknown path");
}

using testing::FakeRuntime;

// The whole host side, as the program assembles it, with the real access table.
struct Assembled {
  // Members are built in this order and destroyed in reverse, so the runtime outlives the host
  // built on it. The two references are bound before build runs and refer to the host's own
  // objects.
  FakeRuntime runtime;
  app::Host host;
  const app::HostBuilder& builder = host.builder();
  const host::WebviewHooks& hooks = host.hooks();

  explicit Assembled(bool test_commands)
      : host(app::HostBuilder::create().value(), app::build_context(),
             app::HostConfig{.hooks_factory = test_commands ? hooks_with_test_commands() : app::program_hooks()}) {
    // An ASSERT cannot be used in a constructor, so a failed build is reported here and the test
    // carries on.
    Status built = host.build(runtime);
    EXPECT_TRUE(built.ok()) << built.message();
  }

  // One endpoint call; returns (status, response header, body).
  std::tuple<int, std::string, std::string> call(const std::string& cmd, const std::string& origin,
                                                 const std::string& body = "{}") {
    // The command goes into the URL percent-encoded, so "plugin%3Aapp%7Cversion" stands for
    // plugin:app|version. The key is taken from this host's builder, so refusals seen in these
    // tests come from later stages.
    host::HttpRequest r;
    r.method = "POST";
    r.url = "ipc://localhost/" + cmd;
    r.headers = {{"Content-Type", "application/json"}, {"Ordavin-Invoke-Key", builder.invoke_key},
                 {"Origin", origin}, {"Ordavin-Callback", "1"}, {"Ordavin-Error", "2"}};
    r.body.assign(body.begin(), body.end());
    std::optional<host::HttpResponse> answer;
    hooks.ipc_request(runtime.main_view, std::move(r), [&](host::HttpResponse a) { answer = std::move(a); });
    // The test thread plays the UI thread: it drains posted tasks between short sleeps, up to 200
    // rounds of 5 ms, about one second.
    for (int i = 0; i < 200 && !answer; ++i) {
      runtime.ui.drain();
      if (!answer) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Status 0 is no HTTP status, so a call that got no answer cannot be mistaken for a real
    // response.
    if (!answer) return {0, "", "<no answer>"};
    std::string header = "<absent>";
    for (const auto& [k, v] : answer->headers) {
      if (k == names::kResponseHeader) header = v;
    }
    return {answer->status, header, std::string(answer->body.begin(), answer->body.end())};
  }
};

TEST(AssembledBridge, LocalCallsResolveRemoteOnesAreRefused) {
  Assembled a(false);
  const std::string local = "ordavin://localhost";
  const std::string remote = "https://chat.ordavin.example";
  using R = std::tuple<int, std::string, std::string>;
  // The HTTP status is 200 even for failures; the response header tells success from error, and
  // the body carries the value or message as JSON.
  EXPECT_EQ(a.call("plugin%3Aapp%7Cversion", local), R(200, "ok", "\"1.0.0\""));
  EXPECT_EQ(a.call("plugin%3Aapp%7Cbundle_type", local), R(200, "ok", "\"nsis\""));
  EXPECT_EQ(a.call("plugin%3Apath%7Cjoin", local, R"({"paths":["a","b"]})"), R(200, "ok", "\"a/b\""));
  EXPECT_EQ(a.call("plugin%3Apath%7Cjoin", local),
            R(200, "error", "\"invalid args `paths` for command `join`: command join missing required key paths\""));
  // The access table lets this one through for a local page, and the lookup then fails. The
  // message names the command without its plugin prefix, whereas access refusals print the full
  // name.
  EXPECT_EQ(a.call("plugin%3Atray%7Cnew", local), R(200, "error", "\"Command new not found\""));
  EXPECT_EQ(a.call("plugin%3Awindow%7Cset_title", local),
            R(200, "error", "\"Command plugin:window|set_title not allowed by ACL\""));
  // Echo is not registered here. A local page gets as far as the lookup, while the remote origin
  // below is refused first, as access is decided before the command is looked up.
  EXPECT_EQ(a.call("echo", local), R(200, "error", "\"Command echo not found\""));
  EXPECT_EQ(a.call("plugin%3Aapp%7Cversion", remote), R(200, "error", "\"Command plugin:app|version not allowed by ACL\""));
  EXPECT_EQ(a.call("echo", remote), R(200, "error", "\"Command echo not allowed by ACL\""));
  // Channel fetch is never refused: it answers from the pending data (here without a header).
  EXPECT_EQ(a.call("plugin%3A__CHANNEL_STORE__%7Cfetch", remote), R(200, "error", "\"missing channel id header\""));
}

// The command groups the host registers and the catalogue that grants their commands agree: every
// group and command the host registers is one the catalogue lists under that word, so a grant can
// reach it (the catalogue lists more: those the host answers "not found"). The channel group is
// outside the catalogue: its fetch is never refused.
TEST(AssembledBridge, RegisteredCommandsAndTheCatalogueAgree) {
  FakeRuntime runtime;
  const host::Context context = app::build_context();
  const host::PostToUi post = [&runtime](std::function<void()> task) { runtime.post(std::move(task)); };
  auto groups = builtin_groups(context, runtime, PathEnvironment{}, std::make_shared<bridge::EventHub>(post),
                               std::make_shared<bridge::ChannelStore>());
  auto shell = make_shell_plugin(nullptr);
  bridge::CommandGroup shell_group;
  shell_group.name = std::string(shell->name());
  shell->register_commands(shell_group);
  groups.push_back(std::move(shell_group));

  const auto catalogue = access::Catalogue::builtin();
  std::map<std::string, std::set<std::string>> listed;  // by the command's group word
  for (const auto& [name, group] : catalogue.groups()) {
    for (const auto& word : group.commands) {
      const std::string command = access::Catalogue::command_name(name, word);
      const std::string rest = command.substr(names::kPluginPrefix.size());
      listed[rest.substr(0, rest.find('|'))].insert(word);
    }
  }
  for (const auto& group : groups) {
    if (group.name == channel_group_word()) continue;
    ASSERT_TRUE(listed.contains(group.name)) << "the catalogue has no group " << group.name;
    for (const auto& [word, command] : group.commands) {
      EXPECT_TRUE(listed[group.name].contains(word)) << "the catalogue does not list plugin:" << group.name << "|" << word;
    }
  }
}

TEST(AssembledBridge, TestCommandsAndScripts) {
  Assembled a(true);
  const std::string local = "ordavin://localhost";
  using R = std::tuple<int, std::string, std::string>;
  EXPECT_EQ(a.call("echo", local, R"({"value":{"x":[1,"y"]}})"), R(200, "ok", "{\"x\":[1,\"y\"]}"));
  // The explicit length is needed because the first byte is zero and would end a plain string
  // literal.
  EXPECT_EQ(a.call("bytes", local, R"({"size":3})"), R(200, "ok", std::string("\0\1\2", 3)));
  EXPECT_EQ(a.call("echo", "https://x.example"), R(200, "error", "\"Command echo not allowed by ACL\""));

  auto scripts = a.hooks.init_scripts("main", "main", false);
  ASSERT_TRUE(scripts.ok()) << scripts.message();
  // bridge global, transport (page half, keyed half), metadata, core bundle, then path, event and
  // window group scripts.
  ASSERT_EQ(scripts->size(), 8u);
  EXPECT_EQ((*scripts)[1].text, a.builder.transport_scripts.page);
  EXPECT_EQ((*scripts)[2].text, a.builder.transport_scripts.keyed);
  // The page script needs this host's key to make calls, so the keyed half must contain the same
  // value the request helper sends.
  EXPECT_NE((*scripts)[2].text.find(a.builder.invoke_key), std::string::npos);
  EXPECT_NE((*scripts)[5].text.find("plugins, 'path'"), std::string::npos);
  EXPECT_NE((*scripts)[6].text.find("__ORDAVIN_EVENTS__"), std::string::npos);
  EXPECT_NE((*scripts)[7].text.find("mousedown"), std::string::npos);
}

}  // namespace
}  // namespace ordavin::commands
