// Label globs, origin classification in both platform forms, and remote URL patterns.
#include <gtest/gtest.h>

#include <tuple>

#include "access/glob.hpp"
#include "access/origin.hpp"
#include "access/url.hpp"

namespace ordavin::access {
namespace {

// The pattern must cover the label from its first character to its last: "main" refuses both
// "main2" and " main". A star may take nothing, so "main-*" accepts "main-", but it refuses
// "main", which lacks the dash.
TEST(LabelGlob, MatchesTheWholeLabelCaseSensitively) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  };
  // The second star in "a*b*c" must be able to run past a b: on "aXbYbZc" the first star takes "X"
  // and the second "YbZ". Inside a class, `*` and `?` stand for themselves, a "-" just before the
  // closing bracket is literal, and a "]" right after "[" or "[!" is a member. A negated class
  // still needs one character, so "win[!0-9]" refuses "win". Steps go by character, which is why
  // "?" takes both bytes of an "é".
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "MAIN", false},
      {"main", "main2", false},
      {"main", "mai", false},
      {"main", "main ", false},
      {"main", " main", false},
      {"main", "", false},
      {"", "", true},
      {"*", "", true},
      {"*", "any/thing", true},  // `*` crosses slashes
      {"main-*", "main-", true},
      {"main-*", "main-settings/2", true},
      {"main-*", "main", false},
      {"*-panel", "left-panel", true},
      {"*-panel", "left-panel-2", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"**", "x", true},
      {"?", "x", true},
      {"?", "", false},
      {"?", "xy", false},
      {"?", "\xC3\xA9", true},  // one character, two bytes
      {"ma?n", "main", true},
      {"ma?n", "man", false},
      {"win[0-9]", "win7", true},
      {"win[0-9]", "winx", false},
      {"win[0-9]", "win10", false},
      {"win[abc]", "winb", true},
      {"win[abc]", "winB", false},
      {"win[!0-9]", "winx", true},
      {"win[!0-9]", "win7", false},
      {"win[!0-9]", "win", false},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[!]]", "a", true},
      {"[a-]", "-", true},
      {"[*]", "*", true},
      {"[*]", "x", false},
      {"[?]", "?", true},
      {"[é]", "é", true},
      {"[é]", "e", false},
      {"\xFF*", "\xFF\x41", true},  // stray bytes are characters of their own
      {"?", "\xFF", true},
      {"?", "\xE2\x82", true},        // so is a truncated sequence, as one U+FFFD in a browser
      {"\xE2", "\xE2\x82", false},    // and it equals only the same bytes
      {"\xE2\x82", "\xE2\x82", true},
  };
  for (const Case& c : cases) {
    auto glob = LabelGlob::compile(c.pattern);
    // This has to be an ASSERT, because the next line reads through glob, which holds nothing to
    // match with when compile failed.
    ASSERT_TRUE(glob.ok()) << c.pattern << ": " << glob.message();
    EXPECT_EQ(glob->matches(c.label), c.matches) << "pattern '" << c.pattern << "' label '" << c.label << "'";
  }
}

// A "]" in first place is a member, so "[]" and "[!]" are classes that never close, just like "["
// itself. "[z-a]" is closed, but its range runs backwards.
TEST(LabelGlob, RejectsBrokenClasses) {
  for (const char* pattern : {"[", "win[0-9", "[]", "[!]", "[z-a]"}) {
    EXPECT_FALSE(LabelGlob::compile(pattern).ok()) << pattern;
  }
}

TEST(LabelGlob, ManyStarsStayLinear) {
  // Exponential backtracking would not finish this.
  auto glob = LabelGlob::compile("*a*a*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(glob.ok());
  // The label has no b, so the pattern can fail only at its very end, after every star has had a
  // share of the letters. This is the costliest kind of input for a matcher that retries each way
  // of sharing them.
  EXPECT_FALSE(glob->matches(std::string(2000, 'a')));
  // One added b turns the refusal into a match, so the result above comes from the missing letter
  // and not from a limit on label length.
  EXPECT_TRUE(glob->matches(std::string(2000, 'a') + "b"));
}

// Setting the form by hand, here and in linux_form, lets the cases of both platforms run on either
// one. Each call returns a fresh policy, so a test can add schemes or a frontend base without
// touching another test.
OriginPolicy windows_form() {
  OriginPolicy policy;
  policy.form = Platform::Windows;
  return policy;
}

OriginPolicy linux_form() {
  OriginPolicy policy;
  policy.form = Platform::Linux;
  return policy;
}

TEST(OriginClass, WindowsForm) {
  const std::pair<const char*, bool> cases[] = {
      {"http://ordavin.localhost", true},
      {"http://ordavin.localhost/", true},
      {"http://ordavin.localhost/index.html?x=1#top", true},
      {"http://ordavin.localhost:8080/", true},  // port not compared
      {"https://ordavin.localhost", true},
      {"https://ordavin.localhost:4443/app", true},
      {"HTTP://Ordavin.LocalHost/", true},  // scheme and host are case-insensitive
      {"https://chat.ordavin.example/", false},  // the start URL
      {"http://ordavin.localhost.evil.example/", false},
      {"http://evil.ordavin.localhost/", false},
      {"http://evilordavin.localhost/", false},
      {"http://ordavin.localhost./", false},
      {"http://evil.example/ordavin.localhost", false},
      {"http://evil.example/?u=http://ordavin.localhost", false},
      {"http://evil.example/#http://ordavin.localhost", false},
      {"http://ordavin.localhost@evil.example/", false},
      {"http://ordavin.localhost:80@evil.example/", false},
      {"http://localhost/", false},
      {"http://ipc.localhost/", false},  // <name>.localhost for a scheme nobody registered
      {"http://asset.localhost/", false},
      {"ws://ordavin.localhost/", false},
      {"file://ordavin.localhost/", false},
      {"ordavin://localhost", false},  // the Linux form
      {"http://127.0.0.1/", false},
      {"http://[::1]/", false},
      {"null", false},
      {"", false},
      {"ordavin.localhost", false},
      {"//ordavin.localhost/", false},
      {"http://ordavin.localhost\\@evil.example/", false},
      {"http://ordavin%2Elocalhost/", false},
  };
  for (const auto& [url, local] : cases) {
    const OriginClass origin = classify_origin(url, windows_form());
    EXPECT_EQ(origin.is_local(), local) << url;
    // A remote result hands back the text exactly as it came in, even the empty string, which
    // parse_url refuses. url() is compared only for results that are not local.
    if (!local) {
      EXPECT_EQ(origin.url(), url);
    }
  }
}

TEST(OriginClass, LinuxForm) {
  const std::pair<const char*, bool> cases[] = {
      {"ordavin://localhost", true},
      {"ordavin://localhost/", true},
      {"ordavin://localhost/index.html?q#f", true},
      {"ordavin://localhost:1234/", true},
      {"ORDAVIN://LOCALHOST/", true},
      {"https://chat.ordavin.example/", false},
      {"http://ordavin.localhost/", false},  // the Windows form
      {"https://ordavin.localhost/", false},
      {"ordavin://localhost.evil.example/", false},
      {"ordavin://evil.localhost/", false},
      {"ordavin://localhost@evil.example/", false},
      {"https://evil.example/ordavin://localhost", false},
      {"ipc://localhost/", false},  // a scheme nobody registered for pages
      {"http://localhost/", false},
      {"https://localhost/", false},
      {"ordavin:localhost", false},
      {"ordavin:///localhost", false},
      {"ordavin://127.0.0.1/", false},
      {"null", false},
  };
  for (const auto& [url, local] : cases) {
    EXPECT_EQ(classify_origin(url, linux_form()).is_local(), local) << url;
  }
}

TEST(OriginClass, RegisteredSchemesAndFrontendBase) {
  OriginPolicy windows = windows_form();
  windows.registered_schemes = {"asset"};
  EXPECT_TRUE(classify_origin("http://asset.localhost/x.png", windows).is_local());
  EXPECT_TRUE(classify_origin("https://asset.localhost/x.png", windows).is_local());
  EXPECT_FALSE(classify_origin("http://other.localhost/", windows).is_local());
  EXPECT_FALSE(classify_origin("http://x.asset.localhost/", windows).is_local());
  EXPECT_FALSE(classify_origin("ws://asset.localhost/", windows).is_local());

  OriginPolicy linux_policy = linux_form();
  linux_policy.registered_schemes = {"asset"};
  EXPECT_TRUE(classify_origin("asset://localhost/x.png", linux_policy).is_local());
  EXPECT_FALSE(classify_origin("asset://elsewhere/x.png", linux_policy).is_local());

  OriginPolicy dev = windows_form();
  // The frontend base is compared by scheme, host and port, while the path is free: "/page" is
  // local, but port 1431 or https on the same address is not.
  dev.frontend_base = "http://127.0.0.1:1430/";
  EXPECT_TRUE(classify_origin("http://127.0.0.1:1430/page", dev).is_local());
  EXPECT_FALSE(classify_origin("http://127.0.0.1:1431/page", dev).is_local());
  EXPECT_FALSE(classify_origin("https://127.0.0.1:1430/page", dev).is_local());
  // Setting a frontend base adds to the app's own origin and does not replace it.
  EXPECT_TRUE(classify_origin("http://ordavin.localhost/", dev).is_local());
}

TEST(OriginClass, LocalOriginUrlInBothForms) {
  EXPECT_EQ(local_origin_url(windows_form()), "http://ordavin.localhost");
  EXPECT_EQ(local_origin_url(windows_form(), true), "https://ordavin.localhost");
  EXPECT_EQ(local_origin_url(linux_form()), "ordavin://localhost");
  // A round trip: what the host names as its own origin must also be judged local under a default
  // policy, or its own pages would be treated as remote.
  EXPECT_TRUE(classify_origin(local_origin_url()).is_local());  // the native form
  // The two-part form the page scripts fill at run time spells the same origins.
  for (const auto& [platform, secure, origin] : {std::tuple{Platform::Windows, false, "http://asset.localhost"},
                                                 std::tuple{Platform::Windows, true, "https://asset.localhost"},
                                                 std::tuple{Platform::Linux, false, "asset://localhost"},
                                                 std::tuple{Platform::Linux, true, "asset://localhost"}}) {
    const auto form = scheme_origin_form(platform, secure);
    EXPECT_EQ(form.before + "asset" + form.after, origin);
    EXPECT_EQ(scheme_origin("asset", platform, secure), origin);
  }
}

TEST(ParsedUrl, ThePartsTheHostReads) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* host;
    bool ip_literal;
    std::optional<unsigned> port;
    const char* path;
    const char* last;
  };
  // Scheme and host come out in lower case, and port "0081" reads as 81. An IPv6 host loses its
  // brackets and is flagged instead. A missing path becomes "/", and "custom:x/y", which has no
  // host, gains a leading slash. Query and fragment are cut off, while percent-escapes stay
  // undecoded for the caller. The last segment is what follows the final slash, so "/dir/" gives
  // an empty one.
  const Case cases[] = {
      {"ipc://localhost/plugin%3Aapp%7Cversion", "ipc", "localhost", false, {}, "/plugin%3Aapp%7Cversion",
       "plugin%3Aapp%7Cversion"},
      {"ordavin://localhost/a//b%20c.txt?x#y", "ordavin", "localhost", false, {}, "/a//b%20c.txt", "b%20c.txt"},
      {"HTTP://A.Example:0081", "http", "a.example", false, 81, "/", ""},
      {"http://[::1]:3000/dir/", "http", "::1", true, 3000, "/dir/", ""},
      {"custom:x/y", "custom", "", false, {}, "/x/y", "y"},
  };
  for (const auto& c : cases) {
    const auto url = parse_url(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(url->scheme, c.scheme) << c.url;
    EXPECT_EQ(url->host, c.host) << c.url;
    EXPECT_EQ(url->host_is_ip_literal, c.ip_literal) << c.url;
    EXPECT_EQ(url->port, c.port) << c.url;
    EXPECT_EQ(url->path, c.path) << c.url;
    EXPECT_EQ(url->last_segment(), c.last) << c.url;
  }
  // Three of these have no scheme. Port 65536 is one above the largest 16-bit value, and a host
  // cannot hold a space.
  for (const char* bad : {"", "relative/path", "/rooted", "http://a:65536/", "http://a b/"}) {
    EXPECT_FALSE(parse_url(bad)) << bad;
  }
}

TEST(UrlPattern, SchemeHostPortAndPath) {
  struct Case {
    const char* pattern;
    const char* url;
    bool matches;
  };
  const Case cases[] = {
      {"https://*.example.com/*", "https://app.example.com/x/y?q=1", true},
      {"https://*.example.com/*", "https://app.example.com", true},
      {"https://*.example.com/*", "http://app.example.com/", false},
      {"https://*.example.com/*", "https://app.example.com:8443/", false},
      {"https://*.example.com/*", "https://app.example.com.evil.test/", false},
      {"https://*.example.com/*", "https://example.com@evil.test/", false},
      {"https://example.com", "https://EXAMPLE.com/anything", true},
      {"https://example.com", "https://example.com:443/", true},
      {"https://example.com/app/*", "https://example.com/app/page", true},
      {"https://example.com/app/*", "https://example.com/other/app/page", false},
      {"http://localhost:1430", "http://localhost:1430/", true},
      {"http://localhost:1430", "http://localhost/", false},
  };
  for (const Case& c : cases) {
    auto pattern = UrlPattern::compile(c.pattern);
    ASSERT_TRUE(pattern.ok()) << c.pattern << ": " << pattern.message();
    EXPECT_EQ(pattern->matches(c.url), c.matches) << c.pattern << " vs " << c.url;
  }
  // A pattern needs both a scheme and a host, and it may not carry a query or a fragment.
  for (const char* bad : {"", "example.com", "https://", "https://example.com/?q", "https://example.com/#f"}) {
    EXPECT_FALSE(UrlPattern::compile(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace ordavin::access
