/*
 * Checks the store of permission answers, keyed by origin and then by kind, through its JSON text
 * form. One test remembers answers, serializes, parses again and compares, including entries whose
 * words the store does not know. The other feeds malformed text and checks the exact reason given.
 * Everything stays in memory.
 */
#include "host/permission_store.hpp"

#include <gtest/gtest.h>

namespace ordavin::host {
namespace {

TEST(PermissionStore, AnswersSurviveTheFileAndUnknownEntriesAreKept) {
  // Empty text is a valid, empty store, unlike "{", which is an error.
  auto store = PermissionStore::parse("");
  ASSERT_TRUE(store) << store.message();
  EXPECT_EQ(store->answer("https://a.example", "notifications"), PermissionAnswer::Ask);

  store->remember("https://a.example", "notifications", PermissionAnswer::Allow);
  store->remember("https://a.example", "camera", PermissionAnswer::Block);
  store->remember("http://127.0.0.1:8080", "notifications", PermissionAnswer::Block);

  auto again = PermissionStore::parse(store->serialize());
  ASSERT_TRUE(again) << again.message();
  EXPECT_EQ(again->answer("https://a.example", "notifications"), PermissionAnswer::Allow);
  EXPECT_EQ(again->answer("https://a.example", "camera"), PermissionAnswer::Block);
  // An unknown kind at a known origin and a known kind at an unknown origin both fall back to Ask.
  EXPECT_EQ(again->answer("https://a.example", "microphone"), PermissionAnswer::Ask);
  EXPECT_EQ(again->answer("https://b.example", "camera"), PermissionAnswer::Ask);
  EXPECT_EQ(again->origins("notifications", PermissionAnswer::Allow), std::vector<std::string>{"https://a.example"});
  EXPECT_EQ(again->origins("notifications", PermissionAnswer::Block),
            std::vector<std::string>{"http://127.0.0.1:8080"});

  // Forgetting the last answer of an origin drops the origin.
  again->remember("http://127.0.0.1:8080", "notifications", PermissionAnswer::Ask);
  // This origin had a single answer, so its key must be gone from the text, not left with an empty
  // object.
  EXPECT_EQ(again->serialize().find("127.0.0.1"), std::string::npos);

  // A later version's kinds and answers pass through untouched, and mean "ask" here.
  auto later = PermissionStore::parse(
      R"({"version": 1, "origins": {"https://a.example": {"midi": "allow", "camera": "allow-once"}}})");
  ASSERT_TRUE(later) << later.message();
  EXPECT_EQ(later->answer("https://a.example", "camera"), PermissionAnswer::Ask);
  // Writing to the same origin shows that an update merges into the entry and does not rebuild it
  // from the known kinds.
  later->remember("https://a.example", "geolocation", PermissionAnswer::Allow);
  const std::string text = later->serialize();
  // The needles contain a space after the colon, so they also depend on the spacing that
  // serialize() writes.
  EXPECT_NE(text.find("\"midi\": \"allow\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"camera\": \"allow-once\""), std::string::npos) << text;
}

TEST(PermissionStore, MalformedFilesAreErrorsThatSayWhy) {
  struct Row {
    const char* text;
    const char* message;
  };
  // The rows go inward: syntax, top-level type, version, origins, one origin's entry, one answer.
  // A missing version and version 2 share a message, and the inner messages name the origin and
  // kind.
  const Row rows[] = {
      {"{", "not JSON"},
      {"[]", "not a JSON object"},
      {R"({"origins": {}})", "not version 1"},
      {R"({"version": 2, "origins": {}})", "not version 1"},
      {R"({"version": 1, "origins": []})", "\"origins\" is not an object"},
      {R"({"version": 1, "origins": {"https://a.example": "allow"}})",
       "the entry of https://a.example is not an object"},
      {R"({"version": 1, "origins": {"https://a.example": {"camera": true}}})",
       "the answer of https://a.example for camera is not a string"},
  };
  for (const auto& row : rows) {
    auto store = PermissionStore::parse(row.text);
    ASSERT_FALSE(store) << row.text;
    EXPECT_EQ(store.message(), row.message) << row.text;
  }
}

}  // namespace
}  // namespace ordavin::host
