/*
 * Checks how channel messages reach a page: small ones are written straight into a callback
 * script, larger ones are parked in a store and replaced by a script that fetches them by number.
 * The tests drive a Channel with a sink that records its scripts, then compare those with the
 * script builders and ask the store what is still pending. Parked data belongs to the document it
 * was parked for, so the tests also play other documents, page changes and removed frames. A page
 * channel numbers its messages and sends an end marker once its last copy is destroyed, which is
 * why several tests close an inner block before they look at the scripts.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "bridge/channels.hpp"
#include "bridge/result_script.hpp"
#include "support/names.hpp"

namespace ordavin::bridge {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A JSON array text of exactly `size` bytes.
JsonText json_of_size(std::size_t size) {
  // The two brackets and two quotes take 4 bytes, so 8192 gives 8188 letters. A size below 4 would
  // wrap around in the unsigned subtraction.
  std::string text = "[\"" + std::string(size - 4, 'x') + "\"]";
  EXPECT_EQ(text.size(), size);
  return {text};
}

Bytes bytes_of_size(std::size_t size) {
  Bytes bytes(size);
  // A running pattern rather than zeros, so a shifted or truncated copy compares unequal.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i % 256);
  return bytes;
}

// Two documents of one web view, and one of another.
const host::PageDocument kTop{"main", {1, 1}};
// Same web view as kTop but another frame, so a check on the web view label alone would confuse
// the two.
const host::PageDocument kChild{"main", {2, 20}};
const host::PageDocument kSide{"side", {1, 5}};

struct Sent {
  std::vector<std::string> scripts;
  ScriptSink sink() {
    // The sink keeps a pointer to this object, so a Sent must be declared before its channel and
    // outlive it: a page channel still sends from its destructor.
    return [this](std::string script) { scripts.push_back(std::move(script)); };
  }
};

TEST(ResponseChannel, ThresholdsBetweenInlineAndParked) {
  struct Case {
    ChannelMessage message;
    bool parked;
  };
  // Sizes on both sides of each limit: JSON is parked from 8192 bytes on, binary data from 1024
  // on. The last two rows show that tiny and empty messages stay inline.
  const Case cases[] = {
      {json_of_size(8191), false},
      {json_of_size(8192), true},
      {bytes_of_size(1023), false},
      {bytes_of_size(1024), true},
      {JsonText{"{}"}, false},
      {Bytes{}, false},
  };
  for (const auto& c : cases) {
    // A fresh store per case restarts the data numbers at 0, which the expected fetch script and
    // the header below rely on.
    auto store = std::make_shared<ChannelStore>();
    Sent sent;
    Channel channel(Channel::Kind::Response, 7, sent.sink(), store, kTop);
    ASSERT_TRUE(channel.send(c.message).ok());
    ASSERT_EQ(sent.scripts.size(), 1u);
    const std::string& script = sent.scripts[0];
    if (!c.parked) {
      EXPECT_EQ(script, callback_script(7, inline_message_expression(c.message)) + ";");
      EXPECT_EQ(store->pending(), 0u);
      continue;
    }
    ASSERT_EQ(store->pending(), 1u);
    // 7 is the callback, 0 the data number, and there is no index because a response is a single
    // message.
    EXPECT_EQ(script, fetch_script(7, 0, std::nullopt));
    EXPECT_NE(script.find(std::string(names::kChannelFetchCommand)), std::string::npos);
    EXPECT_NE(script.find(std::string(names::kChannelIdHeader)), std::string::npos);
    const std::string number = "0";
    auto fetched = store->fetch(kTop, &number);
    ASSERT_TRUE(fetched.ok()) << fetched.message();
    EXPECT_EQ(*fetched, c.message);
  }
}

TEST(ResponseChannel, RefusesJsonThatIsNotUtf8) {
  Sent sent;
  Channel channel(Channel::Kind::Response, 1, sent.sink(), std::make_shared<ChannelStore>(), kTop);
  // The byte 0xFF cannot occur in UTF-8. The send must fail before anything reaches the sink.
  EXPECT_FALSE(channel.send(JsonText{"\"\xFF\""}).ok());
  EXPECT_TRUE(sent.scripts.empty());
}

TEST(ResponseChannel, InlineBytesBecomeAnArrayBuffer) {
  EXPECT_EQ(inline_message_expression(Bytes{0, 1, 255}), "new Uint8Array([0,1,255]).buffer");
  EXPECT_EQ(inline_message_expression(JsonText{R"({"a":1})"}), R"({"a":1})");
}

TEST(ChannelStore, FetchOnceByItsOwnDocumentOnly) {
  ChannelStore store;
  auto first = store.park(kTop, JsonText{"[1]"});
  auto second = store.park(kTop, Bytes{1, 2});
  // Numbers are handed out in sequence, whatever kind of message is parked.
  EXPECT_EQ(second, first + 1);

  // Any other document, of this web view or another, and a caller whose document is unknown,
  // get what an unknown number gets, and the data stays for its own.
  const std::string n1 = std::to_string(first);
  // Each refused fetch has to leave the entry in place, or the owner's fetch after the loop would
  // fail.
  for (const auto& caller : {std::optional(kChild), std::optional(kSide), std::optional<host::PageDocument>()}) {
    EXPECT_EQ(store.fetch(caller, &n1).message(), "data not found");
  }
  EXPECT_EQ(store.fetch(kTop, &n1).value(), ChannelMessage(JsonText{"[1]"}));
  EXPECT_EQ(store.fetch(kTop, &n1).message(), "data not found");  // fetched once

  // A leading plus sign is accepted as part of the number.
  const std::string n2 = "+" + std::to_string(second);
  EXPECT_EQ(store.fetch(kTop, &n2).value(), ChannelMessage(Bytes{1, 2}));

  // 4294967296 is 2^32, one more than 32 bits can hold. Text that does not parse gets the same
  // answer as an absent header, not the one for an unknown number.
  for (const char* bad : {"", "x", "-1", "1.0", "4294967296", " 1"}) {
    const std::string header = bad;
    EXPECT_EQ(store.fetch(kTop, &header).message(), "missing channel id header") << bad;
  }
  EXPECT_EQ(store.fetch(kTop, nullptr).message(), "missing channel id header");
  const std::string unknown = "12345";
  EXPECT_EQ(store.fetch(kTop, &unknown).message(), "data not found");
}

TEST(ChannelStore, EndedDocumentsFreeTheirParkedData) {
  ChannelStore store;
  store.park(kTop, JsonText{"[1]"});
  store.park(kChild, JsonText{"[2]"});
  auto kept_side = store.park(kSide, JsonText{"[3]"});
  // Ends kTop's entry, leaving those of kChild and kSide.
  store.document_created("main", {1, 2}, false);  // frame 1's next document ends frame 1's only
  EXPECT_EQ(store.pending(), 2u);
  store.document_created("main", {1, 3}, true);  // a new top document ends every other one
  EXPECT_EQ(store.pending(), 1u);
  const std::string n = std::to_string(kept_side);
  EXPECT_TRUE(store.fetch(kSide, &n).ok());
  store.park(kChild, JsonText{"[4]"});
  // The fetch above emptied the store, so the final count of 0 requires both this call and
  // drop_webview to remove what was parked just before them.
  store.frame_removed("main", kChild.document.frame);
  store.park(kSide, JsonText{"[5]"});
  store.drop_webview("side");
  EXPECT_EQ(store.pending(), 0u);
}

TEST(PageChannel, WithoutADocumentDeliversNothing) {
  auto store = std::make_shared<ChannelStore>();
  Sent sent;
  {
    // With no document to own the data, sends still succeed but yield no script, not even the end
    // marker when the block closes. The first message is big enough that it would otherwise be
    // parked.
    Channel channel(Channel::Kind::Page, 3, sent.sink(), store, std::nullopt);
    ASSERT_TRUE(channel.send(json_of_size(9000)).ok());
    ASSERT_TRUE(channel.send(JsonText{"1"}).ok());
  }
  EXPECT_TRUE(sent.scripts.empty());
  EXPECT_EQ(store->pending(), 0u);
}

TEST(ChannelStore, DataNumbersAreDistinctAcrossThreads) {
  ChannelStore store;
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::vector<std::uint32_t>> numbers(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread appends to its own inner vector, and the outer one is sized beforehand, so the
      // test needs no lock and the store is the only state shared. Calling park directly skips the
      // size limits, so even empty data gets a number.
      for (int i = 0; i < kEach; ++i) numbers[static_cast<std::size_t>(t)].push_back(store.park(kTop, Bytes{}));
    });
  for (auto& t : threads) t.join();
  std::set<std::uint32_t> all;
  for (const auto& n : numbers) all.insert(n.begin(), n.end());
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(store.pending(), all.size());
}

TEST(PageChannel, WrapsEachMessageWithItsIndexAndEndsWithTheCount) {
  auto store = std::make_shared<ChannelStore>();
  Sent sent;
  {
    Channel channel(Channel::Kind::Page, 42, sent.sink(), store, kTop);
    Channel copy = channel;  // copies share one channel
    ASSERT_TRUE(channel.send(JsonText{"\"a\""}).ok());
    ASSERT_TRUE(copy.send(Bytes{9}).ok());
    ASSERT_TRUE(channel.send(json_of_size(8192)).ok());
    EXPECT_EQ(sent.scripts.size(), 3u);  // no end marker while a copy lives
  }
  ASSERT_EQ(sent.scripts.size(), 4u);
  EXPECT_EQ(sent.scripts[0], callback_script(42, "{ message: \"a\", index: 0 }") + ";");
  EXPECT_EQ(sent.scripts[1], callback_script(42, "{ message: new Uint8Array([9]).buffer, index: 1 }") + ";");
  // Data number 0, as the first thing parked in this store, but message index 2: the two counts
  // are independent.
  EXPECT_EQ(sent.scripts[2], fetch_script(42, 0, 2u));
  EXPECT_NE(sent.scripts[2].find("{ message: response, index: 2 }"), std::string::npos);
  // The end marker's index is the number of messages sent, so a page can tell whether some are
  // still outstanding.
  EXPECT_EQ(sent.scripts[3], end_marker_script(42, 3));
  EXPECT_NE(sent.scripts[3].find("runCallback(42, { end: true, index: 3 })"), std::string::npos);
}

TEST(PageChannel, WithoutMessagesEndsWithIndexZero) {
  Sent sent;
  { Channel channel(Channel::Kind::Page, 5, sent.sink(), std::make_shared<ChannelStore>(), kTop); }
  EXPECT_EQ(sent.scripts, std::vector<std::string>{end_marker_script(5, 0)});
  // A response channel has no end marker.
  Sent response;
  { Channel channel(Channel::Kind::Response, 5, response.sink(), std::make_shared<ChannelStore>(), kTop); }
  EXPECT_TRUE(response.scripts.empty());
}

}  // namespace
}  // namespace ordavin::bridge
