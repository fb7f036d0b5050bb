// The shared state of the portable library, hammered from several threads at once: the worker
// pool with command responders, the access authority, the event records, the channel store and
// channels, and the request budget. Each test checks its own results; under ThreadSanitizer
// (preset tsan) any data race or lock-order inversion fails the run as well.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "access/authority.hpp"
#include "access/table.hpp"
#include "bridge/call_entry.hpp"
#include "bridge/channels.hpp"
#include "bridge/events.hpp"
#include "bridge/registry.hpp"
#include "bridge_fakes.hpp"
#include "bridge/request_budget.hpp"

namespace ordavin {
namespace {

// Also the number of web views in the event test, where each thread owns one and disturbs its
// neighbour's.
constexpr int kThreads = 4;
const host::PageDocument kStressDocument{"main", {1, 1}};

// Runs `body(thread_index)` on kThreads threads that start together.
void on_threads(const std::function<void(int)>& body) {
  // Without the barrier the first thread could be nearly done before the last one starts, and
  // little would overlap.
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop changes it while the threads run. The
    // barrier is captured by reference, which holds because all threads are joined before it goes
    // out of scope.
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      body(t);
    });
  }
  for (auto& thread : threads) thread.join();
}

// A UI thread that runs posted tasks until stopped, then runs what is left.
class UiThread {
 public:
  // The thread starts here and uses queue and stopping_ at once. It works because thread_ is
  // declared last, so both are constructed before it; moving it up would let the loop run on
  // unconstructed members.
  UiThread() : thread_([this] { loop(); }) {}
  ~UiThread() { stop(); }
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  void post(std::function<void()> task) { queue.post(std::move(task)); }
  // The function keeps a pointer to this object, so whatever receives it must not post after the
  // UiThread is gone. Tests declare the UiThread first for that reason.
  host::PostToUi poster() {
    return [this](std::function<void()> task) { post(std::move(task)); };
  }
  void stop() {
    // Tests call stop themselves and the destructor calls it again. The exchange lets the first
    // call through only, since joining a thread twice is an error.
    if (stopping_.exchange(true)) return;
    thread_.join();
    // Runs the leftovers on the calling thread, after the join, so no two threads drain at once.
    queue.drain();
  }
  // After stop the joined thread has an empty id, so this is false everywhere, even for tasks run
  // by the final drain. A test that counts answers off the UI thread must therefore wait for them
  // before stopping.
  [[nodiscard]] bool is_ui_thread() const { return std::this_thread::get_id() == thread_.get_id(); }

  testing::ManualUiQueue queue;

 private:
  void loop() {
    while (!stopping_.load()) {
      // Sleeps only when the last drain found nothing, so a busy queue is emptied without delay.
      if (queue.drain() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Waits (bounded) until `done` holds.
bool eventually(const std::function<bool()>& done) {
  // Up to 5000 sleeps of 1 ms, so at least five seconds before giving up. The condition is
  // evaluated once more at the end and therefore must be repeatable.
  for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

// Sends many calls through the entry to commands that run on pool threads, and checks that each
// answer comes back on the UI thread with its own result, and that calls whose web view is gone
// get none.
TEST(ConcurrencyStress, WorkerPoolRunsAsyncCommandsAndEveryResponderAnswersOnTheUiThread) {
  UiThread ui;
  auto registry = std::make_shared<bridge::CommandRegistry>(ui.poster(), std::make_shared<WorkerPool>(kThreads));
  bridge::CommandGroup group;
  group.name = "stress";
  group.async("work", [](const bridge::CommandCall& call) {
    auto n = call.args().required<std::uint32_t>("n");
    return n ? bridge::InvokeResponse::ok(*n * 2) : bridge::InvokeResponse::error_text(n.message());
  });
  registry->register_group(std::move(group));
  // Access is granted to everything, which leaves the key, the lookup and the threading as the
  // parts under test.
  bridge::CallEntry entry("key", [](auto, auto, auto, auto) { return access::Decision{true, {}, {}}; }, registry);

  constexpr std::uint32_t kCalls = 5000;
  std::mutex answers_mutex;
  std::map<std::uint32_t, std::string> answers;
  std::atomic<int> off_ui_thread{0};
  auto kept = std::make_shared<testing::FakeWebview>();
  // Calls enter on the UI thread, a quarter of them for a web view that goes away meanwhile.
  ui.post([&] {
    for (std::uint32_t i = 0; i < kCalls; ++i) {
      // For i = 0, 4, 8 and so on, the loop iteration holds the test's only reference to the web
      // view. All calls are made inside one UI task and answers are posted to that same thread, so
      // none can be delivered before the loop has ended and these web views are gone, provided
      // pending calls do not keep them alive.
      auto webview = i % 4 == 0 ? std::make_shared<testing::FakeWebview>() : kept;
      bridge::InvokeRequest request;
      request.command = "plugin:stress|work";
      request.invoke_key = "key";
      request.body = nlohmann::json{{"n", i}};
      // The number is captured by value, as the answer arrives long after the loop has moved on.
      // The rest is captured by reference and belongs to the test.
      entry.invoke(webview, std::move(request), [&, i](bridge::InvokeResponse response) {
        if (!ui.is_ui_thread()) ++off_ui_thread;
        std::lock_guard lock(answers_mutex);
        answers.emplace(i, response.json);
      });
    }
  });
  // 5000 calls minus 1250 for vanished web views leaves 3750 answers.
  const auto expected = kCalls - kCalls / 4;
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(answers_mutex);
    return answers.size() >= expected;
  }));
  ui.stop();
  registry.reset();  // joins the workers
  EXPECT_EQ(off_ui_thread.load(), 0);
  ASSERT_EQ(answers.size(), expected);  // none for a web view that was gone
  for (const auto& [i, json] : answers) {
    // The wait above only counts answers, so this makes sure that the ones received belong to the
    // web view that was kept.
    EXPECT_NE(i % 4, 0u);
    EXPECT_EQ(json, std::to_string(i * 2));
  }
}

// Computes every decision on one thread first, then has all threads ask the same questions and
// compare. The authority is const, so any difference would mean that asking changes its state.
TEST(ConcurrencyStress, AccessAuthorityDecidesAlikeFromEveryThread) {
  const access::AccessAuthority authority(access::program_table().value());
  const std::vector<std::string> commands = {"plugin:window|title",  "plugin:shell|open", "plugin:window|set_title",
                                             "plugin:event|listen",  "plugin:app|version", "echo",
                                             "plugin:__CHANNEL_STORE__|fetch", "plugin:tray|new"};
  const std::vector<std::string> origins = {"ordavin://localhost", "https://chat.ordavin.example", "null",
                                            "http://ordavin.localhost"};
  std::map<std::pair<std::size_t, std::size_t>, bool> expected;
  for (std::size_t c = 0; c < commands.size(); ++c)
    for (std::size_t o = 0; o < origins.size(); ++o)
      expected[{c, o}] = authority.decide(commands[c], "main", "main", origins[o]).allowed;

  std::atomic<int> mismatches{0};
  on_threads([&](int t) {
    for (int i = 0; i < 20000; ++i) {
      // Dividing by 7 makes the origin move more slowly than the command. With 8 commands and 4
      // origins, stepping both by i would tie each command to a single origin; this way all 32
      // pairs come up. Adding t keeps the threads on different pairs at the same i.
      const std::size_t c = static_cast<std::size_t>(i + t) % commands.size();
      const std::size_t o = static_cast<std::size_t>(i / 7 + t) % origins.size();
      if (authority.decide(commands[c], "main", "main", origins[o]).allowed != expected[{c, o}]) ++mismatches;
      if (i % 16 == 0) {
        // The results are thrown away: these calls are here to run alongside decide. Scope is
        // asked only when entries were found.
        auto entries = authority.resolve(commands[c], "main", "main", access::classify_origin(origins[o]));
        if (entries) (void)authority.scope(commands[c], *entries);
      }
    }
  });
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(ConcurrencyStress, EventRecordsUnderListenUnlistenEmitAndDocumentReplacement) {
  // Declared before the hub, which holds a poster pointing into it.
  UiThread ui;
  bridge::EventHub hub(ui.poster());
  std::vector<std::shared_ptr<testing::FakeWebview>> webviews;
  for (int t = 0; t < kThreads; ++t) webviews.push_back(std::make_shared<testing::FakeWebview>("view" + std::to_string(t)));
  std::atomic<int> host_deliveries{0};
  std::set<std::uint32_t> all_ids;
  std::mutex ids_mutex;

  // Every view's first document is announced before the threads start, so their listen calls refer
  // to a document the hub knows.
  for (int t = 0; t < kThreads; ++t) hub.document_created("view" + std::to_string(t), {1, 1}, true);
  on_threads([&](int t) {
    const std::string label = "view" + std::to_string(t);
    // The next thread's view, wrapping from view3 to view0, so each view is worked on by its owner
    // and by a neighbour.
    const std::string other = "view" + std::to_string((t + 1) % kThreads);
    host::PageDocument document{label, {1, 1}};
    std::vector<std::uint32_t> mine;
    for (int i = 0; i < 3000; ++i) {
      // 5 events and 8 operations share no factor, so every operation meets every event within 40
      // rounds.
      const std::string event = "stress/" + std::to_string(i % 5);
      switch (i % 8) {
        case 0:
        case 1: {
          auto id = hub.listen(webviews[static_cast<std::size_t>(t)], document, event,
                               i % 3 ? bridge::EventTarget::window(label) : bridge::EventTarget::any(), 7);
          // Only ids that were really given out are recorded, as the uniqueness check below covers
          // these.
          if (id) mine.push_back(*id);
          break;
        }
        case 2:
          // The id from the middle of the list may be gone already, belong to a host listener or
          // have been given for another event, so the hub must cope with a request that matches
          // nothing.
          if (!mine.empty()) hub.unlisten(label, event, mine[mine.size() / 2]);
          break;
        case 3:
          EXPECT_TRUE(hub.emit(event, nlohmann::json{{"i", i}, {"from", t}}).ok());
          break;
        case 4:
          EXPECT_TRUE(hub.emit_to(bridge::EventTarget::any_label(other), event, i).ok());
          break;
        case 5: {
          // Host listeners draw their ids from the same sequence as page listeners, which is why
          // both go into one list and must not collide.
          auto id = hub.listen_host(event, bridge::EventTarget::any(), [&](const bridge::HostEvent&) { ++host_deliveries; });
          mine.push_back(id);
          // Case 5 has i % 16 equal to 5 or 13, so half of the listeners are removed at once and
          // the other half stay to receive events.
          if (i % 16 == 5) hub.unlisten_host(id);
          break;
        }
        case 6:
          (void)hub.holds_close_request(other);
          (void)hub.page_listener_ids(other, event);
          break;
        case 7:
          // Once in 40 rounds, 75 times per thread, the top document is replaced by one with the
          // next serial. Later listens use the new document, while the records of the old one are
          // dropped under the neighbours' emits.
          if (i % 40 == 7) {
            document.document.serial += 1;
            hub.document_created(label, document.document, true);
          }
          break;
      }
    }
    std::lock_guard lock(ids_mutex);
    // Compared across threads after the loops, so an id handed to two threads shows up as a failed
    // insert.
    for (auto id : mine) EXPECT_TRUE(all_ids.insert(id).second) << "listener id " << id << " given twice";
  });
  // Runs the deliveries still queued before the results are read, and leaves no other thread
  // touching the web views.
  ui.stop();
  EXPECT_GT(host_deliveries.load(), 0);
  // Every page script reached the web view it was meant for, on the UI thread only.
  for (const auto& webview : webviews) EXPECT_FALSE(webview->evaluated.empty());
  // Records that remain name only ids this run handed out.
  for (int t = 0; t < kThreads; ++t) {
    for (int e = 0; e < 5; ++e) {
      for (auto id : hub.page_listener_ids("view" + std::to_string(t), "stress/" + std::to_string(e))) {
        EXPECT_TRUE(all_ids.count(id)) << id;
      }
    }
  }
}

// First parks and fetches from all threads and accounts for every message, then shares one page
// channel among them and checks the numbering and the end marker.
TEST(ConcurrencyStress, ChannelStoreAndChannelsFromSeveralThreads) {
  auto store = std::make_shared<bridge::ChannelStore>();
  constexpr int kPerThread = 3000;
  std::mutex fetched_mutex;
  std::multiset<std::string> fetched;
  std::atomic<std::uint32_t> numbers_seen{0};

  // Parked by some threads while others fetch: every message is answered once.
  std::vector<std::atomic<std::uint32_t>> parked(kThreads * kPerThread);
  // Marks a slot whose message is not parked yet. With 12000 messages numbered from 0, no real
  // number comes near this value.
  for (auto& p : parked) p = UINT32_MAX;
  on_threads([&](int t) {
    for (int i = 0; i < kPerThread; ++i) {
      const std::string text = "[\"" + std::to_string(t) + ":" + std::to_string(i) + "\"]";
      // The number is published after park returns, so a thread that reads it can count on the
      // data being in the store.
      parked[static_cast<std::size_t>(t * kPerThread + i)] = store->park(kStressDocument, bridge::JsonText{text});
      // Fetch something parked by the thread before this one, if it is there yet.
      const auto& theirs = parked[static_cast<std::size_t>(((t + kThreads - 1) % kThreads) * kPerThread + i)];
      // Read once into a local, so the check and the fetch use the same value. The slot belongs to
      // the previous thread; adding kThreads - 1 instead of subtracting 1 keeps the index
      // positive, so thread 0 looks at thread 3.
      const std::uint32_t number = theirs.load();
      if (number == UINT32_MAX) continue;
      const std::string header = std::to_string(number);
      auto got = store->fetch(kStressDocument, &header);
      if (got) {
        ++numbers_seen;
        std::lock_guard lock(fetched_mutex);
        fetched.insert(std::get<bridge::JsonText>(*got).text);
      }
    }
  });
  // What is left is fetched now; nothing is fetched twice and nothing is lost.
  for (const auto& p : parked) {
    // Numbers fetched during the run fail here and are skipped, so each message enters the
    // multiset through one path or the other.
    const std::string header = std::to_string(p.load());
    if (auto got = store->fetch(kStressDocument, &header)) fetched.insert(std::get<bridge::JsonText>(*got).text);
  }
  // The texts are all different and the multiset keeps duplicates, so a lost message lowers this
  // count, and one fetched twice makes it differ from the size of the set on the next line.
  EXPECT_EQ(fetched.size(), static_cast<std::size_t>(kThreads * kPerThread));
  EXPECT_EQ(std::set<std::string>(fetched.begin(), fetched.end()).size(), fetched.size());
  EXPECT_EQ(store->pending(), 0u);

  // One page channel shared by every thread: messages from all of them, each with its own
  // index, and one end marker when the last copy is gone.
  std::mutex scripts_mutex;
  std::vector<std::string> scripts;
  {
    bridge::Channel channel(bridge::Channel::Kind::Page, 42,
                            [&](std::string script) {
                              std::lock_guard lock(scripts_mutex);
                              scripts.push_back(std::move(script));
                            },
                            store, kStressDocument);
    // The lambda holds one copy and every thread makes its own. The outer channel outlives them
    // all, so the end marker is sent when the block closes, after the last message.
    on_threads([&, copy = channel](int t) {
      bridge::Channel mine = copy;  // copies die on every thread
      for (int i = 0; i < 1000; ++i) {
        // Every tenth message is 2048 bytes of binary data, enough to be parked; the rest are
        // short JSON sent inline. Both kinds draw from the same index count.
        bridge::ChannelMessage message =
            i % 10 == 0 ? bridge::ChannelMessage(std::vector<std::uint8_t>(2048, static_cast<std::uint8_t>(t)))
                        : bridge::ChannelMessage(bridge::JsonText{std::to_string(i)});
        EXPECT_TRUE(mine.send(std::move(message)).ok());
      }
    });
  }
  std::lock_guard lock(scripts_mutex);
  // 4000 messages and one end marker. Had any thread's dying copy ended the channel, there would
  // be more.
  ASSERT_EQ(scripts.size(), static_cast<std::size_t>(kThreads * 1000 + 1));
  std::set<std::string> indexes;
  // Stops before the last script, the end marker, which has an index of its own.
  for (std::size_t i = 0; i + 1 < scripts.size(); ++i) {
    const auto at = scripts[i].find("index: ");
    ASSERT_NE(at, std::string::npos) << scripts[i].substr(0, 200);
    // Cuts out the digits after the 7 characters of "index: ", so "index: 12 }" gives "12".
    indexes.insert(scripts[i].substr(at + 7, scripts[i].find_first_not_of("0123456789", at + 7) - at - 7));
  }
  EXPECT_EQ(indexes.size(), static_cast<std::size_t>(kThreads * 1000));  // every index once
  EXPECT_NE(scripts.back().find("end: true, index: " + std::to_string(kThreads * 1000)), std::string::npos)
      << scripts.back();
  EXPECT_EQ(store->pending(), static_cast<std::size_t>(kThreads * 100));  // the parked binary messages
  // The fetch scripts are recorded but not run, so their data stays parked until the web view is
  // dropped.
  store->drop_webview(kStressDocument.webview_label);
  EXPECT_EQ(store->pending(), 0u);
}

// Opens and fills requests on all threads, records the highest total seen, and checks it against
// the cap and that everything is given back.
TEST(ConcurrencyStress, RequestBudgetNeverLetsMoreThanItsCapInFlight) {
  bridge::RequestBudget budget(1000, 4000);
  std::atomic<std::size_t> peak{0};
  std::atomic<int> refused{0};
  on_threads([&](int t) {
    for (int i = 0; i < 20000; ++i) {
      // The hold returns its bytes when it goes out of scope at the end of each round, also after
      // a refusal. The final check for 0 in flight depends on that.
      auto hold = budget.open();
      for (int chunk = 0; chunk < 4; ++chunk) {
        // Chunks are 100 to 299 bytes, so four of them come to at most 1196 and four threads
        // together could reach 4784, above the cap of 4000, if nothing were refused.
        if (!hold.add(static_cast<std::size_t>(100 + (i + t) % 200)).ok()) {
          ++refused;
          break;
        }
        std::size_t now = budget.in_flight();
        std::size_t seen = peak.load();
        // Raises the peak without a lock. When another thread changes it first, the failed
        // exchange reloads seen, and the loop ends once the stored peak is at least as high as
        // this sample.
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
      }
    }
  });
  EXPECT_LE(peak.load(), 4000u);
  EXPECT_EQ(budget.in_flight(), 0u);
}

}  // namespace
}  // namespace ordavin
