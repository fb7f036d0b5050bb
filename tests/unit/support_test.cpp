#include <gtest/gtest.h>

#include <set>

#include "bridge/invoke_key.hpp"
#include "support/z85.hpp"

namespace ordavin {
namespace {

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
