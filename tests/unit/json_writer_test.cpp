// The answer writer against nlohmann::json::dump(): the same text for every value it writes, and
// nothing (so that dump() gives its error) for strings that are not well-formed UTF-8.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "bridge/js_value.hpp"
#include "bridge/json_writer.hpp"

namespace ordavin::bridge {
namespace {

using nlohmann::json;

std::string dumped(const json& value) { return value.dump(); }

TEST(JsonWriter, WritesWhatTheGeneralSerialiserWrites) {
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
  const std::vector<json> values = {
      nullptr,
      true,
      false,
      0,
      -1,
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::uint64_t>::max(),
      0.1,
      -0.0,
      1.0,
      1e300,
      5e-324,
      std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::infinity(),
      "",
      "plain text",
      controls,
      std::string("nul \0 inside", 12),
      "quote \" backslash \\ slash / delete \x7f",
      "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbf \xf4\x8f\xbf\xbf",
      json::array(),
      json::object(),
      json::array({1, "two", nullptr, json::array({json::object()}), 2.5}),
      json{{"b", 1}, {"a", json{{"nested", json::array({true, false})}}}, {"", ""}, {"k\"ey\n", "\x01"}},
      json::binary({1, 2, 255}),
      json::binary({7}, 42),
  };
  for (const json& value : values) {
    const auto written = write_json_fast(value);
    ASSERT_TRUE(written.has_value()) << dumped(value);
    EXPECT_EQ(*written, dumped(value));
  }
}

// Each special character at every place of the eight-byte steps, so that a run copied in one
// step never swallows a character that needed an escape or a check.
TEST(JsonWriter, SpecialCharactersAtEveryPlaceOfAStep) {
  for (const std::string special : {"\"", "\\", "\n", "\x1f", "\xc3\xa9", "\xf0\x9f\x98\x80"}) {
    for (std::size_t length = 0; length <= 20; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        std::string text(length, 'x');
        text.insert(at, special);
        const auto written = write_json_fast(json(text));
        ASSERT_TRUE(written.has_value());
        ASSERT_EQ(*written, dumped(json(text))) << "length " << length << ", at " << at;
      }
    }
  }
  const std::string large = std::string(3 << 20, 'a') + "\"\xe2\x82\xac\n" + std::string(1000, 'b');
  EXPECT_EQ(write_json_fast(json{{"value", large}}), dumped(json{{"value", large}}));
}

TEST(JsonWriter, IllFormedUtf8IsLeftToTheGeneralSerialiserAndItsError) {
  for (const std::string bad : {"\x80", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff",
                                "ok\xe2\x82", "\xf0\x9f\x98"}) {
    for (const json& value : {json(bad), json::array({1, bad}), json{{bad, 1}}, json{{"k", std::string(40, 'x') + bad}}}) {
      EXPECT_FALSE(write_json_fast(value).has_value()) << testing::PrintToString(bad);
      const auto text = to_json_text(value);
      ASSERT_FALSE(text.ok());
      EXPECT_NE(text.message().find("type_error.316"), std::string::npos) << text.message();  // the serialiser's own text
    }
  }
}

}  // namespace
}  // namespace ordavin::bridge
