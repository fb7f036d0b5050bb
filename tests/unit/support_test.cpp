#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "bridge/invoke_key.hpp"
#include "bridge/unicode.hpp"
#include "support/constant_time.hpp"
#include "support/text.hpp"
#include "support/unicode_case.hpp"
#include "support/z85.hpp"

namespace ordavin {
namespace {

// Every reader of UTF-8 goes through decode_utf8: the lossy text of URLs and pages, lower-casing
// and the event-name decoder still read these cases as they did with decoders of their own.
TEST(Utf8, EveryReaderSkipsTheMaximalIllFormedSubpart) {
  constexpr std::string_view R = "\xEF\xBF\xBD";  // U+FFFD
  const auto r = [&](int n, std::string_view tail = {}) {
    std::string out;
    for (int i = 0; i < n; ++i) out += R;
    return out + std::string(tail);
  };
  struct Case {
    std::string_view in;
    std::string lossy;  // what utf8_lossy gives; the input itself when it is well-formed
    std::string lower;
    std::optional<char32_t> first;  // the event-name decoder's first code point
  };
  const Case cases[] = {
      {"Ab", "Ab", "ab", U'A'},
      {"\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", 0xC9},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", 0x1F600},
      {"\xEF\xBF\xBD", r(1), r(1), 0xFFFD},               // U+FFFD itself is well-formed
      {"\xFF", r(1), r(1), std::nullopt},                 // never a lead byte
      {"\x80Z", r(1, "Z"), r(1, "z"), std::nullopt},        // a lone continuation byte
      {"\xE2\x82", r(1), r(1), std::nullopt},             // truncated at the end: one subpart
      {"\xE2\x82Z", r(1, "Z"), r(1, "z"), std::nullopt},   // the byte that does not fit starts anew
      {"\xF0\x9F\x98" "A", r(1, "A"), r(1, "a"), std::nullopt},
      {"\xC0\xAF", r(2), r(2), std::nullopt},             // overlong "/"
      {"\xE0\x80\xAF", r(3), r(3), std::nullopt},         // overlong, three bytes
      {"\xED\xA0\x80", r(3), r(3), std::nullopt},         // a surrogate
      {"\xF4\x90\x80\x80", r(4), r(4), std::nullopt},     // past U+10FFFF
      {"\xC3\xC3\xA9", r(1, "\xC3\xA9"), r(1, "\xC3\xA9"), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string shown = ::testing::PrintToString(std::string(c.in));
    EXPECT_EQ(utf8_lossy(c.in), c.lossy) << shown;
    EXPECT_EQ(is_valid_utf8(c.in), c.lossy == c.in) << shown;
    EXPECT_EQ(utf8_to_lower(c.in), c.lower) << shown;
    std::string_view rest = c.in;
    EXPECT_EQ(bridge::unicode::next_code_point(rest), c.first) << shown;
    // The decoder takes a code point's bytes, or leaves the text as it was.
    const Utf8Step step = decode_utf8(c.in);
    EXPECT_EQ(rest.size(), c.first ? c.in.size() - step.length : c.in.size()) << shown;
    // Inside ASCII text, at every place of the checker's eight-byte steps, and cut off at the end.
    for (std::size_t before = 0; before < 10; ++before) {
      const std::string text = std::string(before, 'a') + std::string(c.in) + std::string(9, 'b');
      EXPECT_EQ(is_valid_utf8(text), c.lossy == c.in) << shown << " after " << before;
      EXPECT_EQ(is_valid_utf8(std::string(before, 'a') + std::string(c.in)), c.lossy == c.in) << shown;
    }
  }
}

TEST(UnicodeCase, BothTablesComeFromOneUnicodeVersion) {
  EXPECT_THAT(std::string(kLowerCaseUnicodeVersion), ::testing::MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+"));
  EXPECT_EQ(kLowerCaseUnicodeVersion, bridge::unicode::kAlphanumericUnicodeVersion);
  // The lookup needs the rows sorted and every row to change its code point.
  for (std::size_t i = 0; i < kLowerCaseMappings.size(); ++i) {
    const LowerCaseMapping& row = kLowerCaseMappings[i];
    EXPECT_TRUE(row.to != row.from || row.then != 0) << std::hex << static_cast<std::uint32_t>(row.from);
    if (i > 0) {
      EXPECT_LT(kLowerCaseMappings[i - 1].from, row.from) << std::hex << static_cast<std::uint32_t>(row.from);
    }
  }
}

TEST(Text, PercentDecodingKeepsWhatIsNoEscape) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a%20b%2F%2f", "a b//"},
      {"%zz%4", "%zz%4"},  // not two hex digits: the "%" stays
      {"%%41", "%A"},
      {"%4%41", "%4A"},
      {"+%2B", "++"},  // "+" is not a space here
      {"%e2%82%ac", "\xE2\x82\xAC"},
      {"%0D%0A", "\r\n"},
      {std::string_view("x%00y", 5), std::string_view("x\0y", 3)},
      {std::string_view("a\0%41", 5), std::string_view("a\0A", 3)},  // decoding goes on past a NUL
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode(in), out) << ::testing::PrintToString(std::string(in));
}

// Only A-Z and a-z change case; bytes outside ASCII (Latin-1 letters, UTF-8 parts) never do.
TEST(Text, AsciiCaseOnly) {
  EXPECT_EQ(ascii_lowercase("Content-TYPE \xC4\xE4 @[`{"), "content-type \xC4\xE4 @[`{");
  EXPECT_EQ(ascii_uppercase("de-at \xC4\xE4 @[`{"), "DE-AT \xC4\xE4 @[`{");
  EXPECT_TRUE(ascii_iequals("Ordavin-Channel-Id", "ordavin-channel-ID"));
  EXPECT_FALSE(ascii_iequals("Ordavin-Channel-Id", "Ordavin-Channel-I"));
  EXPECT_FALSE(ascii_iequals("\xC4", "\xE4"));
  EXPECT_TRUE(is_ascii_letter('q') && is_ascii_letter('Q'));
  EXPECT_FALSE(is_ascii_letter('@') || is_ascii_letter('[') || is_ascii_letter('\xC4'));
}

TEST(Text, ConstantTimeEqualsIsPlainEquality) {
  for (const auto& [a, b] : {std::pair{"", ""}, {"key", "key"}, {"key", "kez"}, {"key", "ke"}, {"ke", "key"},
                             {"", "x"}}) {
    EXPECT_EQ(constant_time_equals(a, b), std::string_view(a) == std::string_view(b)) << a << " / " << b;
  }
  EXPECT_FALSE(constant_time_equals(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
  EXPECT_TRUE(constant_time_equals(std::string_view("a\0b", 3), std::string_view("a\0b", 3)));
}

TEST(Z85, RfcTestVector) {
  // ZeroMQ RFC 32: these 8 bytes encode to "HelloWorld".
  const std::vector<std::uint8_t> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(bytes), "HelloWorld");
  EXPECT_EQ(z85_decode("HelloWorld"), bytes);
}

TEST(Z85, RejectsSizesOutsideTheGroupRule) {
  const std::vector<std::uint8_t> three{1, 2, 3};
  EXPECT_FALSE(z85_encode(three).has_value());
  EXPECT_FALSE(z85_decode("Hello1").has_value());
  EXPECT_FALSE(z85_decode("Hell\"").has_value());   // not of the alphabet
  EXPECT_FALSE(z85_decode("%%%%%").has_value());    // above 2^32 - 1
}

TEST(Z85, RoundTripsEveryByteValue) {
  std::vector<std::uint8_t> bytes(256);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(255 - i);
  auto text = z85_encode(bytes);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->size(), 320u);
  EXPECT_EQ(z85_decode(*text), bytes);
}

TEST(InvokeKey, TwentyZ85CharactersNewEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 32; ++i) {
    auto key = bridge::generate_invoke_key();
    ASSERT_TRUE(key.ok()) << key.message();
    ASSERT_EQ(key->size(), bridge::kInvokeKeyLength);
    for (char c : *key) EXPECT_NE(kZ85Alphabet.find(c), std::string_view::npos) << c;
    auto decoded = z85_decode(*key);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->size(), 16u);
    seen.insert(*key);
  }
  EXPECT_EQ(seen.size(), 32u);
}

}  // namespace
}  // namespace ordavin
