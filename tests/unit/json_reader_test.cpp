// The one-pass JSON reader against nlohmann::json::parse: what it reads equals the general
// parser's value, number kinds included; what it gives up on goes to the general parser, so a
// page's body reads the same either way.
#include <gtest/gtest.h>

#include <string>

#include "bridge/json_reader.hpp"
#include "bridge/page_json.hpp"

namespace ordavin::bridge {
namespace {

using nlohmann::json;

// Equal values of the same kinds all the way down (json's == takes 1 and 1u and 1.0 as equal).
::testing::AssertionResult same(const json& a, const json& b) {
  if (a.type() != b.type()) return ::testing::AssertionFailure() << a.dump() << " and " << b.dump() << " differ in kind";
  if (a.is_structured()) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << a.dump() << " != " << b.dump();
    if (a.is_object()) {
      for (auto it = a.begin(); it != a.end(); ++it) {
        if (!b.contains(it.key())) return ::testing::AssertionFailure() << "no key " << it.key() << " in " << b.dump();
        if (auto r = same(it.value(), b.at(it.key())); !r) return r;
      }
    } else {
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (auto r = same(a[i], b[i]); !r) return r;
      }
    }
    return ::testing::AssertionSuccess();
  }
  if (a != b) return ::testing::AssertionFailure() << a.dump() << " != " << b.dump();
  return ::testing::AssertionSuccess();
}

TEST(JsonReader, ReadsWhatTheGeneralParserReadsAndGivesUpOnTheRest) {
  struct Case {
    std::string text;
    bool read;  // taken by the one-pass reader (else left to the general parser)
  };
  const Case cases[] = {
      {"{}", true},
      {" [ ] ", true},
      {"\t{\"value\" : \"x\" }\r\n", true},
      {R"({"a":{"b":[1,{"c":null}]},"d":[true,false]})", true},
      {R"({"a":1,"a":2})", true},  // the last one stands
      {"\"top\"", true},
      {"[0,-0,1,-1,42,4294967296,18446744073709551615,-9223372036854775808]", true},
      {"[18446744073709551616,-9223372036854775809]", true},  // past 64 bits: doubles
      {"[1.5,-2.5e3,1E2,1e+2,1e-2,0.1,-0.0,5e-324,1.7976931348623157e308]", true},
      {R"("\"\\\/\b\f\n\r\t")", true},
      {R"("\u00e9\u20AC\ud83d\ude00\u0000")", true},
      {"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xEF\xBF\xBF\"", true},
      {"", false},
      {"{", false},
      {"[1,]", false},
      {R"({"a":1,})", false},
      {R"({"a" 1})", false},
      {"{1:2}", false},
      {"01", false},
      {"1.", false},
      {".5", false},
      {"+1", false},
      {"-", false},
      {"1e", false},
      {"1e400", false},  // out of range: the general parser's "number overflow"
      {"truex", false},
      {"nul", false},
      {"[1] [2]", false},
      {R"("\ud800")", false},
      {R"("\udc00")", false},
      {R"("\ud800\u0041")", false},
      {R"("\x")", false},
      {R"("\u12G4")", false},
      {"\"a\tb\"", false},     // a raw control character
      {"\"abc", false},
      {"\"abc\\", false},
      {"\"\xC0\x80\"", false},          // overlong
      {"\"\xED\xA0\x80\"", false},      // a surrogate in UTF-8
      {"\"\xF4\x90\x80\x80\"", false},  // past U+10FFFF
      {"\"\xE2\x82\"", false},          // cut short
      {"\"\x80\"", false},
      {"\xEF\xBB\xBF{}", false},  // a byte order mark: the general parser skips it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto read = read_json_fast(c.text, kMaxPageJsonDepth);
    EXPECT_EQ(read.has_value(), c.read);
    const json general = json::parse(c.text, nullptr, false);
    if (read) {
      EXPECT_TRUE(same(*read, general));
    }
    // What pages get: the same value, or the general parser's error.
    const auto page = parse_page_json(c.text);
    ASSERT_EQ(static_cast<bool>(page), !general.is_discarded());
    if (page) {
      EXPECT_TRUE(same(*page, general));
    }
  }
}

TEST(JsonReader, NestingBeyondTheLimitIsLeftToTheDepthCheck) {
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(read_json_fast(nested(kMaxPageJsonDepth), kMaxPageJsonDepth).has_value());
  EXPECT_FALSE(read_json_fast(nested(kMaxPageJsonDepth + 1), kMaxPageJsonDepth).has_value());
  const auto page = parse_page_json(nested(kMaxPageJsonDepth + 1));
  ASSERT_FALSE(page);
  EXPECT_EQ(page.message(), "JSON nested deeper than 128 levels at byte 128");
}

TEST(JsonReader, LargeStringsWithEscapesAndMultiByteCharacters) {
  std::string text = "{\"value\":\"";
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    text += "abc\\n\xC3\xA9\\u20ac\\ud83d\\ude00\\\"";
    expected += "abc\n\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"";
  }
  text += "\"}";
  const auto read = read_json_fast(text, kMaxPageJsonDepth);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->at("value").get<std::string>(), expected);
  EXPECT_TRUE(same(*read, json::parse(text)));
}

}  // namespace
}  // namespace ordavin::bridge
