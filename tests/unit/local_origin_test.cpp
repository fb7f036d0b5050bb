/*
 * Drives answer_local_request with embedded, in-memory and folder asset sources and checks the
 * status, body, header order and log records that come back. A request URL is reduced to a decoded
 * path, the path is tried under at most four keys in a fixed order, and the bytes found become the
 * response. FakeAssets notes the keys asked for and LogCapture the messages written, so the
 * look-up can be checked beside its result. The last tests cover how keys are spelled and which
 * origin string a web view's URL yields on Windows and Linux.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "host/local_origin.hpp"
#include "manifest/manifest.hpp"
#include "support/log.hpp"
#include "testing/directory_assets.hpp"

namespace ordavin::host {
namespace {

// Collects the log records written while it lives.
class LogCapture {
 public:
  // Swaps in a sink that appends to records_ and keeps the one it replaced for the destructor. The
  // lambda holds a raw pointer to this object, so the object has to stay in place while the sink
  // is installed.
  LogCapture() {
    previous_ = log::set_sink([this](log::Level level, std::string_view, std::string_view message) {
      std::lock_guard lock(mutex_);
      // The message arrives as a view, so it is copied before the call returns. The unnamed middle
      // argument is dropped, which is why expected records hold only level and text.
      records_.emplace_back(level, std::string(message));
    });
  }
  // Without this the log would keep calling a lambda whose object is gone. Captures that overlap
  // have to end in reverse order, or the wrong sink is put back.
  ~LogCapture() { log::set_sink(previous_); }
  // Gives a copy made under the lock, so a test can compare it while logging goes on.
  std::vector<std::pair<log::Level, std::string>> records() {
    std::lock_guard lock(mutex_);
    return records_;
  }

 private:
  log::Sink previous_;
  // Guards records_. Both are built before the constructor body installs the sink, so a record may
  // arrive at once.
  std::mutex mutex_;
  std::vector<std::pair<log::Level, std::string>> records_;
};

// Copies byte by byte, so NULs and invalid UTF-8 reach the comparison unchanged.
std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
std::string text_of(const Body& body) { return {body.begin(), body.end()}; }

// An in-memory source that records which keys were asked for.
class FakeAssets final : public AssetSource {
 public:
  using Files = std::map<std::string, std::string>;
  explicit FakeAssets(Files files) : files_(std::move(files)) {}
  // An empty optional means the key does not exist, which callers tell apart from a Result holding
  // an error. This fake gives only the first or a good value.
  std::optional<Result<std::vector<std::uint8_t>>> get(std::string_view key) const override {
    // Noted before the look-up, so that misses show up in the list as well.
    asked.emplace_back(key);
    auto it = files_.find(std::string(key));
    if (it == files_.end()) return std::nullopt;
    return Result<std::vector<std::uint8_t>>(std::vector<std::uint8_t>(it->second.begin(), it->second.end()));
  }
  // Mutable because get() is const. It grows over all requests made on the same object, so a test
  // that compares it whole needs a fresh source.
  mutable std::vector<std::string> asked;

 private:
  std::map<std::string, std::string> files_;
};

constexpr const char* kOrigin = "https://chat.ordavin.example";

// None of these paths names an embedded asset other than the index page, so the fall-back has to
// end there with status 200 each time.
TEST(LocalOrigin, EveryRequestOfTheProgramGetsTheConnectingPage) {
  EmbeddedAssets assets(manifest::AssetTable::embedded());
  auto page = assets.get("/index.html");
  ASSERT_TRUE(page && page->ok());
  // HTML goes out with invalid UTF-8 replaced, so this exact comparison relies on the embedded
  // page being valid UTF-8.
  const std::string connecting = text_of(page->value());

  struct Case {
    const char* url;
    const char* mime;
  };
  // The type normally follows the bytes served: x.js falls back to the index page and is sent as
  // text/html. A path ending in .svg is the exception and keeps image/svg+xml even over HTML
  // bytes. Query and fragment are cut before the look-up.
  const Case cases[] = {
      {"ordavin://localhost", "text/html"},
      {"ordavin://localhost/", "text/html"},
      {"ordavin://localhost/index.html", "text/html"},
      {"ordavin://localhost/index", "text/html"},
      {"ordavin://localhost/index/", "text/html"},
      {"ordavin://localhost/index.html/", "text/html"},
      {"ordavin://localhost/settings", "text/html"},
      {"ordavin://localhost/deep/path/page", "text/html"},
      {"ordavin://localhost/x.js", "text/html"},  // the bytes are HTML, whatever the name says
      {"ordavin://localhost/x.css", "text/html"},
      {"ordavin://localhost/x.svg", "image/svg+xml"},  // content identification skipped
      {"ordavin://localhost/?q=1#frag", "text/html"},
      {"ordavin://localhost/#only-a-fragment", "text/html"},
      {"ordavin://localhost/a%20b", "text/html"},
      {"ordavin://localhost/%FF%FE", "text/html"},
      {"http://elsewhere.example/x.svg", "text/html"},  // not the internal form: the path is empty
  };
  for (const auto& c : cases) {
    HttpResponse response = answer_local_request(c.url, assets, kOrigin, {});
    EXPECT_EQ(response.status, 200) << c.url;
    EXPECT_EQ(text_of(response.body), connecting) << c.url;
    // Stops here on a wrong count, because the next lines index the list. Empty settings add no
    // headers, which leaves exactly two.
    ASSERT_EQ(response.headers.size(), 2u) << c.url;
    EXPECT_EQ(response.headers[0], (std::pair<std::string, std::string>{"Access-Control-Allow-Origin", kOrigin}));
    EXPECT_EQ(response.headers[1], (std::pair<std::string, std::string>{"Content-Type", c.mime})) << c.url;
  }
}

// The query and the trailing slash go first, so /settings/?tab=1 is looked up as settings. Four
// keys are tried, with one Debug record after each of the first three misses.
TEST(LocalOrigin, LooksUpTheFourKeysInOrderWithDebugRecordsBetween) {
  // Only the last key of the chain exists, which forces all four look-ups.
  FakeAssets assets(FakeAssets::Files{{"/index.html", "<html>root</html>"}});
  LogCapture capture;
  HttpResponse response = answer_local_request("ordavin://localhost/settings/?tab=1", assets, kOrigin, {});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(assets.asked, (std::vector<std::string>{"/settings", "/settings.html", "/settings/index.html", "/index.html"}));
  using L = log::Level;
  EXPECT_EQ(capture.records(), (std::vector<std::pair<L, std::string>>{
                                   {L::Debug, "Asset `settings` not found; fallback to settings.html"},
                                   {L::Debug, "Asset `settings` not found; fallback to settings/index.html"},
                                   {L::Debug, "Asset `settings` not found; fallback to index.html"},
                               }));
}

// For /docs the keys /docs and /docs.html miss and /docs/index.html is found, so two records are
// written and the root page is never reached.
TEST(LocalOrigin, StopsAtTheFirstKeyThatExists) {
  FakeAssets assets({{"/index.html", "root"}, {"/docs/index.html", "<p>docs</p>"}, {"/a.html", "a"}});
  LogCapture capture;
  EXPECT_EQ(text_of(answer_local_request("ordavin://localhost/docs", assets, kOrigin, {}).body), "<p>docs</p>");
  // Counted before the second request, whose miss on /a would add another record.
  EXPECT_EQ(capture.records().size(), 2u);
  EXPECT_EQ(text_of(answer_local_request("ordavin://localhost/a", assets, kOrigin, {}).body), "a");
}

TEST(LocalOrigin, PercentDecodesAndReplacesInvalidUtf8) {
  // The index page is there so that a wrongly decoded name shows up as the body "i". %FF is not
  // valid UTF-8 and becomes U+FFFD, the bytes EF BF BD; %zz is no valid escape and stays as
  // written.
  FakeAssets assets({{"/a b.txt", "spaced"}, {"/\xEF\xBF\xBD.txt", "replaced"}, {"/%zz", "kept"}, {"/index.html", "i"}});
  EXPECT_EQ(text_of(answer_local_request("ordavin://localhost/a%20b.txt", assets, kOrigin, {}).body), "spaced");
  EXPECT_EQ(text_of(answer_local_request("ordavin://localhost/%FF.txt", assets, kOrigin, {}).body), "replaced");
  EXPECT_EQ(text_of(answer_local_request("ordavin://localhost/%zz", assets, kOrigin, {}).body), "kept");
  // Backslashes separate components like slashes; empty components vanish.
  FakeAssets nested(FakeAssets::Files{{"/a/b.txt", "nested"}});
  // %5C becomes a backslash only on decoding, so the split into components has to come after it.
  EXPECT_EQ(text_of(answer_local_request("ordavin://localhost/a%5Cb.txt", nested, kOrigin, {}).body), "nested");
  EXPECT_EQ(text_of(answer_local_request("ordavin://localhost//a//b.txt", nested, kOrigin, {}).body), "nested");
}

TEST(LocalOrigin, ADecodedNulNamesNoFile) {
  // The look-up goes on as for any name not found, and no source is asked for a name with a NUL.
  const struct {
    const char* url;
    const char* mime;
  } cases[] = {
      {"ordavin://localhost/a.txt%00.html", "text/html"},
      {"ordavin://localhost/a.txt%00", "text/html"},
      {"ordavin://localhost/%00", "text/html"},
      {"ordavin://localhost/a.txt%00.svg", "image/svg+xml"},
  };
  for (const auto& c : cases) {
    // Built anew for each case, since the keys asked for are compared as a whole below.
    FakeAssets assets({{"/a.txt", "plain text"}, {"/index.html", "<!doctype html><p>index"}});
    HttpResponse response = answer_local_request(c.url, assets, kOrigin, {});
    EXPECT_EQ(response.status, 200) << c.url;
    EXPECT_EQ(text_of(response.body), "<!doctype html><p>index") << c.url;
    // The type still follows the end of the full decoded name: a.txt, NUL, .svg counts as SVG
    // although the index page is served.
    EXPECT_EQ(response.headers.back(), (std::pair<std::string, std::string>{"Content-Type", c.mime})) << c.url;
    // The three earlier candidates would all contain the NUL, so the root page is the first key
    // the source sees.
    EXPECT_EQ(assets.asked, std::vector<std::string>{"/index.html"}) << c.url;
  }
}

// Here Content-Type comes before the origin header, the reverse of a successful answer. The origin
// is echoed as given, even when it is the string "null".
TEST(LocalOrigin, NoKeyIsA500WithTheErrorTextAndAnErrorRecord) {
  FakeAssets assets(FakeAssets::Files{});
  LogCapture capture;
  HttpResponse response = answer_local_request("ordavin://localhost/missing?x", assets, "null", {});
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(text_of(response.body), "asset not found: missing");
  EXPECT_EQ(response.headers, (Headers{{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "null"}}));
  auto records = capture.records();
  // Three Debug records for the fall-backs and one Error at the end.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records.back(), (std::pair<log::Level, std::string>{log::Level::Error, "asset not found: missing"}));
}

TEST(LocalOrigin, HtmlIsServedAsUtf8TextAndOtherBytesAsTheyAre) {
  // The length is given because the second byte is NUL, where a plain C string would end.
  FakeAssets assets({{"/page.html", "<p>\xFF</p>"}, {"/raw.bin", std::string("\xFF\x00\x01", 3)}});
  EXPECT_EQ(text_of(answer_local_request("ordavin://localhost/page.html", assets, kOrigin, {}).body),
            "<p>\xEF\xBF\xBD</p>");
  EXPECT_EQ(answer_local_request("ordavin://localhost/raw.bin", assets, kOrigin, {}).body,
            (std::vector<std::uint8_t>{0xFF, 0x00, 0x01}));
}

// The order is configured headers, origin, content type, then the policy. A script gets the
// configured headers too but no policy.
TEST(LocalOrigin, SecurityHeadersComeFirstAndAPolicyOnlyOnHtml) {
  FakeAssets assets({{"/index.html", "<html>x</html>"}, {"/app.js", "let a;"}});
  LocalOriginSettings settings{{{"X-A", "1"}, {"X-B", "2"}}, "default-src 'self'"};
  HttpResponse html = answer_local_request("ordavin://localhost/", assets, kOrigin, settings);
  EXPECT_EQ(html.headers, (Headers{{"X-A", "1"},
                                   {"X-B", "2"},
                                   {"Access-Control-Allow-Origin", kOrigin},
                                   {"Content-Type", "text/html"},
                                   {"Content-Security-Policy", "default-src 'self'"}}));
  HttpResponse script = answer_local_request("ordavin://localhost/app.js", assets, kOrigin, settings);
  // Content-Type being last shows that no policy header follows it.
  EXPECT_EQ(script.headers.back(), (std::pair<std::string, std::string>{"Content-Type", "text/javascript"}));
}

// Uses real files, since the point is how paths resolve on disk.
TEST(LocalOrigin, AFolderSourceStaysInsideItsFolder) {
  auto root = std::filesystem::temp_directory_path() / ("ordavin-assets-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(root / "sub");
  std::ofstream(root / "sub" / "f.txt") << "inside";
  // Placed right beside the root so that the climbing keys below lead to a file that exists. A
  // refusal then comes from the climb and not from a missing file.
  std::ofstream(root.parent_path() / "ordavin-outside.txt") << "outside";
  DirectoryAssets assets(root);
  auto inside = assets.get("/sub/f.txt");
  ASSERT_TRUE(inside && inside->ok());
  EXPECT_EQ(text_of(inside->value()), "inside");
  EXPECT_FALSE(assets.get("/../ordavin-outside.txt"));
  EXPECT_FALSE(assets.get("/sub/../../ordavin-outside.txt"));
  EXPECT_FALSE(assets.get("/sub"));  // a folder is no asset
  // The length of 16 is ten characters of path, the NUL and five of .html. Cut at the NUL, the key
  // would wrongly find f.txt.
  EXPECT_FALSE(assets.get(std::string_view("/sub/f.txt\0.html", 16)));  // not f.txt
  // A request that climbs gets the fall-back chain, never the file outside.
  HttpResponse response = answer_local_request("ordavin://localhost/..%2Fordavin-outside.txt", assets, kOrigin, {});
  // The folder has no index.html, so the chain ends in an error; serving the outside file would
  // have given 200.
  EXPECT_EQ(response.status, 500);
  std::filesystem::remove_all(root);
  std::filesystem::remove(root.parent_path() / "ordavin-outside.txt");
}

// A key gets one leading slash whether or not the input had one, and an empty path gives the bare
// slash.
TEST(AssetKey, RootedAndJoinedBySlashes) {
  EXPECT_EQ(asset_key("index.html"), "/index.html");
  EXPECT_EQ(asset_key("/a//b\\c"), "/a/b/c");
  EXPECT_EQ(asset_key(""), "/");
}

// For http and https the origin is scheme, lower-case host and any port that is not the scheme's
// default; user name and password are dropped. Other schemes become a localhost origin whose form
// depends on the platform, and data URLs or text that does not parse give "null".
TEST(WindowOrigin, FromTheUrlAWebViewOpens) {
  struct Case {
    const char* url;
    // In these rows it matters only for custom schemes on Windows, where it picks https over http.
    bool https;
    const char* windows;
    const char* linux_form;
  };
  // Ports are compared as numbers: 0080 is 80, the default for http, and vanishes, while 0081 is
  // written back as 81. 443 is dropped for https but kept for http.
  const Case cases[] = {
      {"https://chat.ordavin.example/", false, "https://chat.ordavin.example", "https://chat.ordavin.example"},
      {"http://127.0.0.1:8080/x?y#z", false, "http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"https://Host.Example:8443", false, "https://host.example:8443", "https://host.example:8443"},
      {"HTTPS://host.example:443/", false, "https://host.example", "https://host.example"},  // default port
      {"http://host.example:80/", false, "http://host.example", "http://host.example"},
      {"http://host.example:443/", false, "http://host.example:443", "http://host.example:443"},
      {"http://host.example:0080/", false, "http://host.example", "http://host.example"},  // however written
      {"http://host.example:0081/", false, "http://host.example:81", "http://host.example:81"},
      {"http://host.example:65536/", false, "null", "null"},  // no port
      {"http://user:pw@host.example:81/", false, "http://host.example:81", "http://host.example:81"},
      {"http://[::1]:3000/", false, "http://[::1]:3000", "http://[::1]:3000"},
      {"data:text/html,<p>hi</p>", false, "null", "null"},
      {"DATA:,x", true, "null", "null"},
      {"ordavin://localhost/index.html", false, "http://ordavin.localhost", "ordavin://localhost"},
      {"ordavin://localhost/index.html", true, "https://ordavin.localhost", "ordavin://localhost"},
      {"custom:whatever", false, "http://custom.localhost", "custom://localhost"},
      {"http:no-host", false, "null", "null"},
      {"not a url", false, "null", "null"},
      {"", false, "null", "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_origin(c.url, c.https, Platform::Windows), c.windows) << c.url;
    EXPECT_EQ(window_origin(c.url, c.https, Platform::Linux), c.linux_form) << c.url;
  }
}

// These have to agree with what window_origin gives for ordavin URLs above. The internal prefix
// takes no platform and equals the Linux form.
TEST(WindowOrigin, TheLocalOriginInBothForms) {
  EXPECT_EQ(local_origin(false, Platform::Windows), "http://ordavin.localhost");
  EXPECT_EQ(local_origin(true, Platform::Windows), "https://ordavin.localhost");
  EXPECT_EQ(local_origin(false, Platform::Linux), "ordavin://localhost");
  EXPECT_EQ(local_origin_internal_prefix(), "ordavin://localhost");
}

}  // namespace
}  // namespace ordavin::host
