// Inputs the fuzz targets (tests/fuzz) found to be handled wrongly, kept as regression cases.
#include <gtest/gtest.h>

#include <string>

#include "bridge/js_value.hpp"
#include "bridge/result_script.hpp"

namespace ordavin {
namespace {

// JSON text with raw line breaks between its tokens (legal JSON) used to land unescaped in the
// single-quoted literal of the parse form, which ends a JavaScript string literal early.
TEST(FuzzRegressions, ParseFormEscapesRawLineBreaks) {
  EXPECT_EQ(bridge::json_parse_expression("[\n\"a\"\r\n]"), "JSON.parse('[\\n\"a\"\\r\\n]')");
  const std::string large = "[\n" + std::string(bridge::kParseFormThreshold, ' ') + "1]";
  auto script = bridge::result_script(7, large);
  ASSERT_TRUE(script.ok());
  EXPECT_EQ(script->find('\n'), std::string::npos);
  EXPECT_NE(script->find("JSON.parse('[\\n "), std::string::npos);
}

}  // namespace
}  // namespace ordavin
