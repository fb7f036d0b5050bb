/*
 * Tests the reader that turns a JSON object into a WindowRecord, from text with
 * read_window_record_text or from a parsed value with read_window_record. Both give a result that
 * holds either the record or an error message. The tests cover the defaults, the accepted key
 * spellings and the field each one sets, and the errors for unknown, repeated and badly typed
 * input. accepted_window_keys ties them together, since its order is also the order in the
 * unknown-field message.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "manifest/window_record.hpp"

namespace ordavin::manifest {
namespace {

using nlohmann::json;

TEST(WindowRecordReader, EmptyObjectGivesTheDefaults) {
  auto record = read_window_record_text("{}");
  ASSERT_TRUE(record.ok()) << record.message();
  // Comparing with a default WindowRecord shows that the reader adds nothing of its own. The
  // literal checks below are still needed, because a changed default would alter both sides of
  // this comparison alike.
  EXPECT_EQ(*record, WindowRecord{});
  EXPECT_EQ(record->label, "main");
  EXPECT_EQ(record->url, (WebviewUrl{WebviewUrl::Kind::App, "index.html"}));
  EXPECT_EQ(record->width, 800.0);
  EXPECT_EQ(record->height, 600.0);
  EXPECT_FALSE(record->center);
  EXPECT_TRUE(record->dragDropEnabled);
  EXPECT_TRUE(record->allowLinkPreview);
  EXPECT_TRUE(record->generalAutofillEnabled);
  EXPECT_EQ(record->titleBarStyle, TitleBarStyle::Visible);
  EXPECT_EQ(record->scrollBarStyle, ScrollBarStyle::Default);
}

TEST(WindowRecordReader, NinetySevenSpellingsInDeclarationOrder) {
  const auto& keys = accepted_window_keys();
  // Stops the test on a wrong count, before the fixed positions below are read.
  ASSERT_EQ(keys.size(), 97u);
  EXPECT_EQ(keys[0], "label");
  // Where a field has both forms, as here, the camelCase spelling comes directly before the
  // hyphenated one.
  EXPECT_EQ(keys[3], "userAgent");
  EXPECT_EQ(keys[4], "user-agent");
  EXPECT_EQ(keys.back(), "general-autofill-enabled");
  auto has = [&](const char* k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); };
  // Not each field follows the same pattern: this one has no hyphenated form, while
  // disable_input_accessory_view is accepted with underscores as well.
  EXPECT_TRUE(has("windowClassname"));
  EXPECT_FALSE(has("window-classname"));
  EXPECT_TRUE(has("disable_input_accessory_view"));
  EXPECT_TRUE(has("visible-on-all-workspaces"));
}

TEST(WindowRecordReader, EverySpellingReachesItsField) {
  // Each row: a spelling, a value, and a check on the record it produced.
  struct Row {
    // The spelling exactly as it stands in the JSON, so one field can have several rows.
    const char* key;
    json value;
    std::function<bool(const WindowRecord&)> check;
  };
  // The values also cover conversions. "#10203040" is read as hex pairs, giving 16, 32, 48 and 64,
  // and a colour array of three numbers gets alpha 255. A url becomes External, CustomProtocol or
  // App depending on its text, preventOverflow takes a boolean or a margin, and a null devtools
  // leaves the optional empty.
  const std::vector<Row> rows{
      {"min-width", 420, [](const WindowRecord& r) { return r.minWidth == 420.0; }},
      {"minWidth", 420.5, [](const WindowRecord& r) { return r.minWidth == 420.5; }},
      {"drag-drop-enabled", false, [](const WindowRecord& r) { return !r.dragDropEnabled; }},
      {"disable_input_accessory_view", true, [](const WindowRecord& r) { return r.disableInputAccessoryView; }},
      {"disable-input-accessory-view", true, [](const WindowRecord& r) { return r.disableInputAccessoryView; }},
      {"url", "https://example.org/", [](const WindowRecord& r) { return r.url.kind == WebviewUrl::Kind::External; }},
      {"url", "myscheme://x", [](const WindowRecord& r) { return r.url.kind == WebviewUrl::Kind::CustomProtocol; }},
      {"url", "pages/a.html", [](const WindowRecord& r) { return r.url == WebviewUrl{WebviewUrl::Kind::App, "pages/a.html"}; }},
      {"prevent-overflow", json{{"width", 10}, {"height", 20}},
       [](const WindowRecord& r) { return r.preventOverflow == PreventOverflow{Margin{10, 20}}; }},
      {"preventOverflow", true, [](const WindowRecord& r) { return r.preventOverflow == PreventOverflow{true}; }},
      {"theme", "dark", [](const WindowRecord& r) { return r.theme == Theme::Dark; }},
      {"title-bar-style", "Overlay", [](const WindowRecord& r) { return r.titleBarStyle == TitleBarStyle::Overlay; }},
      {"background-color", "#10203040", [](const WindowRecord& r) { return r.backgroundColor == Color{16, 32, 48, 64}; }},
      {"backgroundColor", json::array({1, 2, 3}), [](const WindowRecord& r) { return r.backgroundColor == Color{1, 2, 3, 255}; }},
      {"background-throttling", "suspend", [](const WindowRecord& r) { return r.backgroundThrottling == BackgroundThrottling::Suspend; }},
      {"scroll-bar-style", "fluentOverlay", [](const WindowRecord& r) { return r.scrollBarStyle == ScrollBarStyle::FluentOverlay; }},
      {"data-store-identifier", json::array({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 255}),
       [](const WindowRecord& r) { return r.dataStoreIdentifier && (*r.dataStoreIdentifier)[15] == 255; }},
      {"traffic-light-position", json{{"x", 1}, {"y", 2}}, [](const WindowRecord& r) { return r.trafficLightPosition == Position{1, 2}; }},
      {"window-effects", json{{"effects", {"mica"}}, {"radius", 4}},
       [](const WindowRecord& r) { return r.windowEffects && r.windowEffects->effects[0] == "mica"; }},
      {"devtools", nullptr, [](const WindowRecord& r) { return !r.devtools.has_value(); }},
      {"user-agent", "UA/1", [](const WindowRecord& r) { return r.userAgent == "UA/1"; }},
  };
  for (const Row& row : rows) {
    // The nested braces make an object with one member, so a failure can come from this row's key
    // or value alone.
    auto record = read_window_record(json{{row.key, row.value}});
    // Must be an ASSERT, because the check below dereferences the record.
    ASSERT_TRUE(record.ok()) << row.key << ": " << record.message();
    EXPECT_TRUE(row.check(*record)) << row.key << " = " << row.value.dump();
  }
}

TEST(WindowRecordReader, UnknownFieldListsEverySpelling) {
  auto record = read_window_record(json{{"colour", "red"}});
  ASSERT_FALSE(record.ok());
  std::string expected = "unknown field `colour`, expected ";
  const auto& keys = accepted_window_keys();
  // Builds "`label`, `...`" with a comma before each key but the first. Taking the keys from the
  // list keeps this test right when a spelling is added, while the count and positions in the test
  // above need changing by hand.
  for (std::size_t i = 0; i < keys.size(); ++i) expected += (i ? ", `" : "`") + keys[i] + "`";
  EXPECT_EQ(record.message(), expected);
  // A hyphenated form that is not in the list is refused like any other unknown key, and so is a
  // spelling that differs just in case, as MinWidth does below.
  EXPECT_FALSE(read_window_record(json{{"window-classname", "x"}}).ok());
  EXPECT_FALSE(read_window_record(json{{"MinWidth", 1}}).ok());
}

TEST(WindowRecordReader, DuplicateFieldIsAnError) {
  // The repeat has to be given as text: a parsed json object holds one value per key, so the
  // second title would be gone before the record reader saw it.
  EXPECT_EQ(read_window_record_text(R"({"title": "a", "title": "b"})").message(), "duplicate field `title`");
  // Two spellings of one key count as the same field given twice.
  EXPECT_EQ(read_window_record(json{{"minWidth", 1}, {"min-width", 2}}).message(), "duplicate field `minWidth`");
  // Only the record's own level counts: equal keys in different nested maps are fine.
  EXPECT_TRUE(read_window_record_text(R"({"x": 1, "windowEffects": {"radius": 1}, "y": 2})").ok());
}

TEST(WindowRecordReader, WrongTypesAndBadTextAreErrors) {
  // The message names both the type found and the value itself, with strings in double quotes and
  // booleans in backticks.
  EXPECT_EQ(read_window_record(json{{"center", "yes"}}).message(), "invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(read_window_record(json{{"width", true}}).message(), "invalid type: boolean `true`, expected f64");
  EXPECT_FALSE(read_window_record(json{{"theme", "blue"}}).ok());
  // 300 does not fit a colour channel, which ends at 255. The identifier below fails on its
  // length, 2 numbers where the accepted row earlier has 16.
  EXPECT_FALSE(read_window_record(json{{"backgroundColor", json::array({1, 2, 300})}}).ok());
  EXPECT_FALSE(read_window_record(json{{"dataStoreIdentifier", json::array({1, 2})}}).ok());
  // The top level must be an object, even when the array is empty. The last case is text that
  // breaks off before the value, which comes back as an error result as well.
  EXPECT_FALSE(read_window_record(json::array()).ok());
  EXPECT_FALSE(read_window_record_text("{\"title\": ").ok());
}

}  // namespace
}  // namespace ordavin::manifest
