/*
 * Checks, with no real window system, how the host places windows, starts up and reads locale
 * names, along with the text and log helpers beneath it. The geometry tests feed made-up monitors
 * and window records to one function and compare physical pixels. The host tests build a context,
 * a builder and a config into a host, then read its window records or run its build against an
 * inert runtime with counting plugins. The language and text tests are plain input and output
 * pairs. The log test swaps the process's sink, so it has to put back an empty one before it ends.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "app/context.hpp"
#include "app/host.hpp"
#include "host/languages.hpp"
#include "host/window_geometry.hpp"
#include "support/log.hpp"
#include "support/text.hpp"

namespace ordavin::host {
namespace {

// The work area starts out equal to the whole screen. A test about panels overwrites the work
// fields afterwards.
Monitor monitor(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h, double scale) {
  Monitor m;
  m.position = m.work_position = {x, y};
  m.size = m.work_size = {w, h};
  m.scale_factor = scale;
  return m;
}

// Sizes in the manifest are logical and the results physical, so the scale multiplies first and
// centring follows. At 1.5 on 2880 x 1620, 1280 x 860 becomes 1920 x 1290, the minimum 420 x 600
// becomes 630 x 900, and the position is (2880 - 1920) / 2 = 480 and (1620 - 1290) / 2 = 165.
TEST(InitialGeometry, TheMainWindowOnMonitorsOfEachScale) {
  const manifest::WindowRecord main = manifest::build_manifest().app.windows.at(0);
  struct Case {
    Monitor monitor;
    PhysicalSize inner, min;
    PhysicalPosition position;
  };
  const Case cases[] = {
      {monitor(0, 0, 1920, 1080, 1.0), {1280, 860}, {420, 600}, {320, 110}},
      {monitor(0, 0, 2880, 1620, 1.5), {1920, 1290}, {630, 900}, {480, 165}},
      {monitor(0, 0, 3840, 2160, 2.0), {2560, 1720}, {840, 1200}, {640, 220}},
      // A second monitor to the right: centred on it, not on the desktop.
      {monitor(1920, 0, 1920, 1080, 1.0), {1280, 860}, {420, 600}, {2240, 110}},
      // Smaller than the window: the largest size that fits, centred.
      {monitor(0, 0, 1366, 768, 1.0), {1280, 768}, {420, 600}, {43, 0}},
      {monitor(0, 0, 1024, 768, 1.0), {1024, 768}, {420, 600}, {0, 0}},
      {monitor(0, 0, 1920, 1080, 1.5), {1920, 1080}, {630, 900}, {0, 0}},
      {monitor(0, 0, 2560, 1440, 2.0), {2560, 1440}, {840, 1200}, {0, 0}},
      // The minimum (1200 pixels high at 200 %) does not fit 1080 lines: it is capped there too,
      // so that the window, and the page's bottom edge, stay on the screen.
      {monitor(0, 0, 1920, 1080, 2.0), {1920, 1080}, {840, 1080}, {0, 0}},
      {monitor(0, 0, 800, 500, 1.0), {800, 500}, {420, 500}, {0, 0}},
  };
  for (const auto& c : cases) {
    InitialGeometry g = initial_geometry(main, c.monitor);
    EXPECT_EQ(g.inner, c.inner) << c.monitor.scale_factor;
    // ASSERT stops the test here if the optional is empty, since the next line dereferences it.
    ASSERT_TRUE(g.min_inner);
    EXPECT_EQ(*g.min_inner, c.min);
    EXPECT_FALSE(g.max_inner);
    ASSERT_TRUE(g.position);
    EXPECT_EQ(*g.position, c.position) << c.monitor.position.x << " " << c.monitor.size.width;
  }
}

TEST(InitialGeometry, CentresInTheWorkAreaAndKeepsWithinBounds) {
  Monitor m = monitor(0, 0, 1920, 1080, 1.0);
  m.work_position = {0, 32};  // a top panel
  m.work_size = {1920, 1048};
  manifest::WindowRecord record;
  record.center = true;
  record.width = 100;
  record.height = 5000;
  record.maxHeight = 900;
  record.minWidth = 200;  // no min height given: no bound that way
  // The bounds apply before centring: width 100 rises to the minimum 200 and height 5000 drops to
  // the maximum 900. The position then comes from the clamped size, (1920 - 200) / 2 = 860 across
  // and (1048 - 900) / 2 = 74 down, below the 32-pixel panel.
  InitialGeometry g = initial_geometry(record, m);
  EXPECT_EQ(g.inner, (PhysicalSize{200, 900}));
  // When just one side has a minimum, the other side reads 0.
  EXPECT_EQ(*g.min_inner, (PhysicalSize{200, 0}));
  EXPECT_EQ(g.max_inner->height, 900u);
  EXPECT_EQ(*g.position, (PhysicalPosition{860, 32 + 74}));

  // The work area counts, not the screen: a 1366 x 768 screen with a 27-pixel panel.
  m = monitor(0, 0, 1366, 768, 1.0);
  m.work_position = {0, 27};
  m.work_size = {1366, 741};
  const manifest::WindowRecord main = manifest::build_manifest().app.windows.at(0);
  g = initial_geometry(main, m);
  // 860 does not fit the 741 free lines, so the height is cut to 741 and the window starts right
  // under the panel at y = 27. The width fits and is centred: (1366 - 1280) / 2 = 43.
  EXPECT_EQ(g.inner, (PhysicalSize{1280, 741}));
  EXPECT_EQ(*g.position, (PhysicalPosition{43, 27}));
  // A work area the system does not tell changes nothing.
  m.work_size = {};
  // With an empty work area no cap applies: the height stays 860 although the screen has 768
  // lines.
  EXPECT_EQ(initial_geometry(main, m).inner, (PhysicalSize{1280, 860}));

  // An explicit position is logical too: 10, 20 at scale 2 gives 20, 40. A record with neither
  // coordinates nor centring yields no position at all.
  manifest::WindowRecord placed;
  placed.x = 10;
  placed.y = 20;
  EXPECT_EQ(*initial_geometry(placed, monitor(0, 0, 1920, 1080, 2.0)).position, (PhysicalPosition{20, 40}));
  EXPECT_FALSE(initial_geometry(manifest::WindowRecord{}, m).position);
}

TEST(Host, WindowsOfTheManifestWithTheToolsReplacements) {
  host::Context context = app::build_context();
  {
    app::Host host(app::HostBuilder{}, context, app::HostConfig{});
    auto records = host.windows_to_create();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].label, "main");
    EXPECT_EQ(app::Host::start_url(records[0]), manifest::kStartUrl);
  }
  // The config replaces the label and the start address of the manifest's window; it does not add
  // a second window.
  app::HostConfig config;
  config.start_url = "http://127.0.0.1:9/page";
  config.label = "other";
  app::Host host(app::HostBuilder{}, context, config);
  auto records = host.windows_to_create();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].label, "other");
  EXPECT_EQ(app::Host::start_url(records[0]), "http://127.0.0.1:9/page");
  EXPECT_EQ(records[0].title, "Ordavin");  // everything else stays the program's
}

TEST(Host, StartUrlOfALocalPage) {
  manifest::WindowRecord record;  // url: the app's index.html
  EXPECT_EQ(app::Host::start_url(record), "ordavin://localhost/index.html");
}

// A runtime that does nothing: posted functions are dropped unrun and each lookup comes back
// empty. What a test sees of a build therefore happened directly inside the call, not in a posted
// task.
class NullRuntime final : public Runtime {
 public:
  void post(std::function<void()>) override {}
  std::vector<std::shared_ptr<Window>> windows() const override { return {}; }
  std::vector<std::shared_ptr<Webview>> webviews() const override { return {}; }
  std::shared_ptr<Window> window(const std::string&) const override { return nullptr; }
  std::shared_ptr<Webview> webview(const std::string&) const override { return nullptr; }
  void destroy_window(const std::string&) override {}
};

// Counts set-up calls in a counter the test owns. The plugin holds a reference, so the counter has
// to outlive the host that takes the plugin.
class CountingPlugin final : public bridge::Plugin {
 public:
  CountingPlugin(std::atomic<int>& calls, bool fail) : calls_(calls), fail_(fail) {}
  std::string_view name() const override { return "counted"; }
  Status setup(const host::Context&) override {
    // Counted before the failure is returned, so a failed attempt shows up as one call.
    ++calls_;
    if (fail_) return Error{"cannot set up"};
    return {};
  }

 private:
  std::atomic<int>& calls_;
  bool fail_;
};

TEST(Host, BuildingSetsEveryPluginUpBeforeTheHooksAndStopsAtTheFirstFailure) {
  NullRuntime runtime;
  // The first plugin fails in the second round while the other one would succeed. A count of 1
  // then proves that the second was never tried.
  for (bool fail : {false, true}) {
    std::atomic<int> calls = 0;
    bool factory_ran = false;
    app::HostConfig config;
    config.hooks_factory = [&](app::HostEnvironment&) -> Result<WebviewHooks> {
      EXPECT_EQ(calls, 2);  // every plugin is set up before the hooks are made
      factory_ran = true;
      return WebviewHooks{};
    };
    app::HostBuilder builder;
    builder.add_plugin(std::make_unique<CountingPlugin>(calls, fail));
    builder.add_plugin(std::make_unique<CountingPlugin>(calls, false));
    app::Host host(std::move(builder), app::build_context(), config);
    Status built = host.build(runtime);
    EXPECT_EQ(built.ok(), !fail);
    // Also guards the check inside the factory, which would pass unnoticed if the factory never
    // ran.
    EXPECT_EQ(factory_ran, !fail);
    EXPECT_EQ(calls, fail ? 1 : 2);
    if (fail) {
      EXPECT_EQ(built.message(), "cannot set up");  // the plugin's own error
    }
  }
}

// Just one hook is set. The other must still be empty after the build, which shows that the host
// passes the factory's result on without filling gaps.
TEST(Host, TheFactorysHooksAreKept) {
  NullRuntime runtime;
  app::HostConfig config;
  config.hooks_factory = [&](app::HostEnvironment&) -> Result<WebviewHooks> {
    WebviewHooks hooks;
    hooks.document_created = [](std::shared_ptr<Webview>, const DocumentId&, bool) {};
    return hooks;
  };
  app::Host host(app::HostBuilder{}, app::build_context(), config);
  ASSERT_TRUE(host.build(runtime).ok());
  EXPECT_TRUE(static_cast<bool>(host.hooks().document_created));
  EXPECT_FALSE(static_cast<bool>(host.hooks().ipc_request));
}

TEST(Languages, LocaleNamesBecomeLanguageTags) {
  // The list runs from the most to the least specific name. Four spellings reduce to de-AT, which
  // is kept once at its first place, and C adds nothing once a language was found.
  EXPECT_EQ(browser_languages({"de_AT.UTF-8@euro", "de_AT.UTF-8", "de_AT@euro", "de_AT", "de.UTF-8", "de", "C"}),
            (std::vector<std::string>{"de-AT", "de"}));
  EXPECT_EQ(browser_languages({"zh_CN.UTF-8", "zh_CN", "zh", "C"}), (std::vector<std::string>{"zh-CN", "zh"}));
  // A locale that names no language is American English, as its messages are.
  EXPECT_EQ(browser_languages({"C.UTF-8", "C"}), (std::vector<std::string>{"en-US"}));
  EXPECT_EQ(browser_languages({"POSIX"}), (std::vector<std::string>{"en-US"}));
  EXPECT_EQ(browser_languages({}), (std::vector<std::string>{"en-US"}));
  // glibc's own fallbacks of a script locale.
  EXPECT_EQ(browser_languages({"sr_RS.UTF-8@latin", "sr_RS@latin", "sr@latin", "sr_RS", "sr", "C"}),
            (std::vector<std::string>{"sr-Latn-RS", "sr-Latn", "sr-RS", "sr"}));
}

// A null tag marks names that must be refused. The shape of each part decides: three digits pass
// as a region (419) but three letters do not (USA), and a language may have three letters (nan)
// but not seven or a digit.
TEST(Languages, OneLocaleNameAsATag) {
  const std::pair<const char*, const char*> cases[] = {
      {"en_US.UTF-8", "en-US"},
      {"de_AT@euro", "de-AT"},  // a modifier that is no script
      {"sr_RS@latin", "sr-Latn-RS"},
      {"uz_UZ.UTF-8@cyrillic", "uz-Cyrl-UZ"},
      {"sd_IN@devanagari", "sd-Deva-IN"},
      {"be_BY@latin", "be-Latn-BY"},
      {"ca_ES.UTF-8@valencia", "ca-ES-valencia"},
      {"nan_TW@latin", "nan-Latn-TW"},
      {"es_419", "es-419"},
      {"ja", "ja"},
      {"C", nullptr},
      {"C.UTF-8", nullptr},
      {"POSIX", nullptr},
      {"", nullptr},
      {"english", nullptr},
      {"en_USA", nullptr},
      {"e1_US", nullptr},
  };
  for (const auto& [name, tag] : cases) {
    if (tag == nullptr) {
      EXPECT_FALSE(language_tag(name)) << name;
    } else {
      // The fallback text turns a missing tag into an ordinary mismatch with the name printed,
      // instead of reading an empty optional.
      EXPECT_EQ(language_tag(name).value_or("(none)"), tag) << name;
    }
  }
  // Hyphens turn into underscores and the order is kept. The script stays in the middle and does
  // not go back to an @ modifier.
  EXPECT_EQ(spelling_languages({"de-AT", "de", "sr-Latn-RS"}), (std::vector<std::string>{"de_AT", "de", "sr_Latn_RS"}));
}

TEST(Text, PercentDecodingAndLossyUtf8) {
  // Hex digits work in either case. An escape with bad digits (%zz) or cut short (%4) stays as it
  // was written.
  EXPECT_EQ(percent_decode("a%20b%2F%2f%zz%4"), "a b//%zz%4");
  EXPECT_EQ(utf8_lossy("ok \xE2\x82\xAC"), "ok \xE2\x82\xAC");
  // Each maximal ill-formed subpart becomes one U+FFFD.
  EXPECT_EQ(utf8_lossy("\xFF"), "\xEF\xBF\xBD");
  // Both bytes are a valid beginning of a three-byte character, so together they make one
  // replacement.
  EXPECT_EQ(utf8_lossy("\xE2\x82"), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8_lossy("\xE2\x82x"), "\xEF\xBF\xBDx");
  // ED may not be followed by A0, so the sequence breaks after its first byte and each of the
  // three bytes is replaced separately.
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
  EXPECT_EQ(utf8_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");                  // overlong
  // F4 allows a second byte up to 8F. With 90 the value would pass U+10FFFF, hence four
  // replacements.
  EXPECT_EQ(utf8_lossy("\xF4\x90\x80\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_TRUE(is_valid_utf8("\xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xF0\x9F\x98"));
}

TEST(Log, NoSinkByDefaultAndASinkSeesRecords) {
  log::write(log::Level::Error, "t", "goes nowhere");  // must not crash
  std::vector<std::string> seen;
  // The sink captures a local vector by reference, so it must be removed before the test returns.
  log::Sink previous = log::set_sink([&](log::Level level, std::string_view target, std::string_view message) {
    seen.push_back(std::string(log::level_name(level)) + " " + std::string(target) + " " + std::string(message));
  });
  EXPECT_FALSE(static_cast<bool>(previous));
  log::debug("a", "one");
  log::warn("b", "two");
  // Removing the sink has to take effect at once: the error written next must not appear in the
  // list.
  log::set_sink({});
  log::error("c", "three");
  EXPECT_EQ(seen, (std::vector<std::string>{"DEBUG a one", "WARN b two"}));
}

}  // namespace
}  // namespace ordavin::host
