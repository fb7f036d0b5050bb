/*
 * Tests PermissionReports, which explains a permission request by matching it to calls that
 * documents reported earlier. Most cases are lists of steps replayed on one object with a clock
 * kept by hand: calls start and settle, documents and frames come and go, time passes, and
 * requests are judged. A judgement names an origin only if the open calls of the requested kinds
 * all point to the same one. The remaining tests cover the storage bounds, the clean-up of old
 * calls and the names of the kinds.
 */
#include "host/permission_reports.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <variant>
#include <vector>

namespace ordavin::host {
namespace {

using Verdict = PermissionReports::Verdict;
constexpr IntentKind kGeo = IntentKind::Geolocation;
constexpr IntentKind kMedia = IntentKind::Media;
constexpr IntentKind kDevices = IntentKind::Devices;
// Times are plain integers in microseconds.
constexpr std::int64_t kSecond = 1'000'000;

// The first number is the frame and the second the document within it, which is why Removed{2}
// takes the reports of kFrame.
const DocumentId kTop{1, 10};
const DocumentId kFrame{2, 20};
// Shares frame 2 with kFrame, so its creation ends kFrame and drops the calls reported there.
const DocumentId kFrameNext{2, 21};
const DocumentId kOther{3, 30};

// Steps of a case, in order, on one web view's reports (per_document 2, lifetime 60 s).
struct Start {
  DocumentId document;
  // Empty when the document's origin could not be told. The string "null" leads to the same
  // refusal.
  std::optional<std::string> origin;
  IntentKind kind;
  // Counted per document: kFrame and kTop can both have an open call 1.
  std::uint64_t call;
};
// Closes a call only if document, kind and number all match; otherwise the step changes nothing.
struct Settle {
  DocumentId document;
  IntentKind kind;
  std::uint64_t call;
};
struct Created {
  DocumentId document;
  // True ends every document of the page, false only the earlier one in the same frame.
  bool main_frame;
};
struct Removed {
  std::uint64_t frame;
};
// Moves the test's clock and calls nothing; old reports are found at the next judgement.
struct Wait {
  std::int64_t microseconds;
};
// A request judged: its kinds, whether it uses the report, and what must come of it.
struct Judge {
  // An open call of any listed kind can explain the request, and the calls of all listed kinds are
  // weighed together when origins are compared.
  std::vector<IntentKind> kinds;
  // When true, the call that explains the request is spent and explains no second one. Device
  // lists pass false, so the camera request after them still finds its call.
  bool use;
  Verdict verdict;
  // Compared only when the verdict is Explained.
  std::string origin = {};
  // Left at its default, it means the document is not checked.
  DocumentId document = {};
};
using Step = std::variant<Start, Settle, Created, Removed, Wait, Judge>;

// One scenario; its name also becomes the test's name, so two names must still differ once
// punctuation is replaced.
struct Case {
  const char* name;
  std::vector<Step> steps;
};

const std::string kA = "https://a.example";
const std::string kB = "https://b.example";

// In the case about a document's bound, three calls meet a limit of 2: calls 1 and 2 are stored
// and call 3 is only counted. The stored ones explain two requests and the third gets NoCall.
// After 1 and 2 settle, the count for call 3 still stands for kB, so a new call from kA gives
// SeveralOrigins until call 3 settles too.
const Case kCases[] = {
    {"a request no call explains is refused", {Judge{{kGeo}, true, Verdict::NoCall}}},
    {"a call of another kind explains nothing",
     {Start{kTop, kA, kMedia, 1}, Judge{{kGeo}, true, Verdict::NoCall}}},
    {"one document's call names its origin and document, once",
     {Start{kFrame, kA, kGeo, 1}, Judge{{kGeo}, true, Verdict::Explained, kA, kFrame},
      Judge{{kGeo}, true, Verdict::NoCall}}},
    {"two calls explain two requests, oldest first",
     {Start{kFrame, kA, kGeo, 1}, Start{kTop, kA, kGeo, 1}, Judge{{kGeo}, true, Verdict::Explained, kA, kFrame},
      Judge{{kGeo}, true, Verdict::Explained, kA, kTop}}},
    {"documents of two origins: nobody can be named",
     {Start{kTop, kA, kGeo, 1}, Start{kOther, kB, kGeo, 1}, Judge{{kGeo}, true, Verdict::SeveralOrigins}}},
    {"a used call still open keeps its origin among those that might ask",
     {Start{kTop, kA, kGeo, 1}, Judge{{kGeo}, true, Verdict::Explained, kA, kTop}, Start{kOther, kB, kGeo, 1},
      Judge{{kGeo}, true, Verdict::SeveralOrigins}, Settle{kTop, kGeo, 1},
      Judge{{kGeo}, true, Verdict::Explained, kB, kOther}}},
    {"a document that could not be told refuses every request of its kind",
     {Start{kTop, kA, kGeo, 1}, Start{kFrame, std::nullopt, kGeo, 1}, Judge{{kGeo}, true, Verdict::UntoldDocument},
      Settle{kFrame, kGeo, 1}, Judge{{kGeo}, true, Verdict::Explained, kA, kTop}}},
    {"a document told once and untold later cannot be told at all",
     {Start{kFrame, kA, kGeo, 1}, Start{kFrame, std::nullopt, kMedia, 2}, Judge{{kGeo}, true, Verdict::UntoldDocument}}},
    {"an opaque origin names nobody", {Start{kFrame, "null", kGeo, 1}, Judge{{kGeo}, true, Verdict::UntoldDocument}}},
    {"a settled call explains nothing",
     {Start{kFrame, kA, kGeo, 1}, Settle{kFrame, kGeo, 1}, Judge{{kGeo}, true, Verdict::NoCall}}},
    {"a settle of another kind or call changes nothing",
     {Start{kFrame, kA, kGeo, 1}, Settle{kFrame, kMedia, 1}, Settle{kFrame, kGeo, 2}, Settle{kOther, kGeo, 1},
      Judge{{kGeo}, true, Verdict::Explained, kA, kFrame}}},
    {"a document's reports go with it when its frame has a new one",
     {Start{kFrame, kB, kGeo, 1}, Start{kTop, kA, kGeo, 1}, Created{kFrameNext, false},
      Judge{{kGeo}, false, Verdict::Explained, kA, kTop}, Start{kFrameNext, kA, kGeo, 1},
      Judge{{kGeo}, true, Verdict::Explained, kA, kTop}, Judge{{kGeo}, true, Verdict::Explained, kA, kFrameNext}}},
    {"a new main document ends every document of the page",
     {Start{kFrame, kB, kGeo, 1}, Start{kTop, std::nullopt, kGeo, 1}, Created{DocumentId{1, 11}, true},
      Judge{{kGeo}, true, Verdict::NoCall}}},
    {"a removed frame takes its documents' reports",
     {Start{kFrame, kB, kGeo, 1}, Start{kTop, kA, kGeo, 1}, Removed{2}, Judge{{kGeo}, true, Verdict::Explained, kA, kTop}}},
    {"a call older than the lifetime explains nothing",
     {Start{kFrame, kA, kGeo, 1}, Wait{59 * kSecond}, Start{kTop, kA, kGeo, 1}, Wait{2 * kSecond},
      Judge{{kGeo}, true, Verdict::Explained, kA, kTop}, Judge{{kGeo}, true, Verdict::NoCall}}},
    {"device lists follow open camera calls, which they do not use",
     {Start{kFrame, kA, kMedia, 1}, Judge{{kDevices, kMedia}, false, Verdict::Explained, kA, kFrame},
      Judge{{kMedia}, true, Verdict::Explained, kA, kFrame},
      Judge{{kDevices, kMedia}, false, Verdict::Explained, kA}}},
    {"device lists with calls of two origins across the kinds are refused",
     {Start{kFrame, kA, kMedia, 1}, Start{kOther, kB, kDevices, 1},
      Judge{{kDevices, kMedia}, false, Verdict::SeveralOrigins}}},
    {"calls beyond a document's bound explain nothing but keep its origin among those that ask",
     {Start{kFrame, kB, kGeo, 1}, Start{kFrame, kB, kGeo, 2}, Start{kFrame, kB, kGeo, 3},
      Judge{{kGeo}, true, Verdict::Explained, kB, kFrame}, Judge{{kGeo}, true, Verdict::Explained, kB, kFrame},
      Judge{{kGeo}, true, Verdict::NoCall}, Settle{kFrame, kGeo, 1}, Settle{kFrame, kGeo, 2}, Start{kTop, kA, kGeo, 1},
      Judge{{kGeo}, true, Verdict::SeveralOrigins}, Settle{kFrame, kGeo, 3},
      Judge{{kGeo}, true, Verdict::Explained, kA, kTop}}},
    {"counted calls go after the lifetime too",
     {Start{kFrame, kB, kGeo, 1}, Start{kFrame, kB, kGeo, 2}, Start{kFrame, kB, kGeo, 3}, Wait{61 * kSecond},
      Start{kTop, kA, kGeo, 1}, Judge{{kGeo}, true, Verdict::Explained, kA, kTop}}},
};

class Reports : public testing::TestWithParam<Case> {};

// Replays the steps in order on one object, so each judgement depends on all steps before it.
// Failed expectations do not stop the run, and the step number in the message counts from 1.
TEST_P(Reports, Judge) {
  // Two calls per document are few enough for a case to exceed by hand; the total of 100 is out of
  // reach here.
  PermissionReports reports(PermissionReports::Limits{.per_document = 2, .total = 100, .lifetime = 60 * kSecond});
  std::int64_t now = 1000;
  int step = 0;
  for (const auto& item : GetParam().steps) {
    ++step;
    // A new alternative in Step needs its own branch in this chain, or its steps are passed over
    // silently.
    if (const auto* start = std::get_if<Start>(&item)) {
      reports.started(start->document, start->origin, start->kind, start->call, now);
    } else if (const auto* settle = std::get_if<Settle>(&item)) {
      reports.settled(settle->document, settle->kind, settle->call);
    } else if (const auto* created = std::get_if<Created>(&item)) {
      reports.document_created(created->document, created->main_frame);
    } else if (const auto* removed = std::get_if<Removed>(&item)) {
      reports.frame_removed(removed->frame);
    } else if (const auto* wait = std::get_if<Wait>(&item)) {
      // With waits of 59 s and 2 s, a call made before both is 61 s old and has expired, while one
      // made between them is 2 s old and still counts.
      now += wait->microseconds;
    } else if (const auto* judge = std::get_if<Judge>(&item)) {
      const auto judgement = reports.judge(judge->kinds, judge->use, now);
      EXPECT_EQ(judgement.verdict, judge->verdict) << "step " << step;
      if (judge->verdict == Verdict::Explained) {
        EXPECT_EQ(judgement.origin, judge->origin) << "step " << step;
        if (judge->document != DocumentId{}) {
          EXPECT_EQ(judgement.document, judge->document) << "step " << step;
        }
      }
    }
  }
}

// GoogleTest accepts only letters, digits and underscores in these names, so spaces and
// punctuation become underscores.
std::string case_name(const testing::TestParamInfo<Case>& param) {
  std::string name;
  // The cast keeps isalnum defined for characters that are negative as plain char.
  for (const char* c = param.param.name; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Reports, testing::ValuesIn(kCases), case_name);

// First one document makes far more calls than may be stored, then a thousand documents make one
// each that never settles.
TEST(PermissionReports, AFloodKeepsNothingBeyondTheBoundsAndLeavesNothingBehind) {
  PermissionReports reports;  // the host's own limits
  std::int64_t now = 0;
  // The clock moves one microsecond per call, so the whole flood spans a fifth of a second.
  for (std::uint64_t call = 1; call <= 200'000; ++call) reports.started(kFrame, kA, kGeo, call, ++now);
  EXPECT_LE(reports.stored(), PermissionReports::Limits{}.per_document);
  const IntentKind geo[] = {kGeo};
  EXPECT_EQ(reports.judge(geo, true, now).verdict, Verdict::Explained);
  // Settles the calls that were only counted as well; a count left over would keep the document
  // alive and fail the checks below.
  for (std::uint64_t call = 1; call <= 200'000; ++call) reports.settled(kFrame, kGeo, call);
  EXPECT_EQ(reports.stored(), 0U);
  EXPECT_EQ(reports.documents(), 0U);
  EXPECT_EQ(reports.judge(geo, true, now).verdict, Verdict::NoCall);

  // Calls that never settle go after the lifetime, without a request to judge.
  for (std::uint64_t call = 1; call <= 1000; ++call) {
    // Each call has its own frame, 101 to 1100, so the bound per document does not come into play.
    reports.started(DocumentId{100 + call, 1}, kA, kGeo, 1, now);
  }
  EXPECT_EQ(reports.documents(), 1000U);
  // The result tells whether reports remain. A call whose age equals the lifetime is already too
  // old, so the next call empties the store.
  EXPECT_TRUE(reports.prune(now));
  EXPECT_FALSE(reports.prune(now + PermissionReports::Limits{}.lifetime));
  EXPECT_EQ(reports.stored(), 0U);
  EXPECT_EQ(reports.documents(), 0U);
}

TEST(PermissionReports, TooManyOpenCallsInTheWebViewTellNobodyUntilTheyAreOld) {
  // Three frames with two calls each make six calls against a total of 4, so the last two are not
  // stored.
  PermissionReports reports(PermissionReports::Limits{.per_document = 2, .total = 4, .lifetime = 10});
  for (std::uint64_t frame = 1; frame <= 3; ++frame) {
    reports.started(DocumentId{frame, 1}, kA, kGeo, 1, 0);
    reports.started(DocumentId{frame, 1}, kA, kGeo, 2, 0);
  }
  EXPECT_EQ(reports.stored(), 4U);
  const IntentKind geo[] = {kGeo};
  // All calls share one origin, so this refusal comes from the overflow alone. At time 11
  // everything is past the lifetime of 10 and the overflow is forgotten with it.
  EXPECT_EQ(reports.judge(geo, true, 1).verdict, Verdict::UntoldDocument);
  EXPECT_EQ(reports.judge(geo, true, 11).verdict, Verdict::NoCall);
}

// Turning a kind into its name and back must give the same kind; unknown or empty names give no
// kind.
TEST(PermissionReports, KindsByTheirNames) {
  for (auto kind : {IntentKind::Notifications, IntentKind::Geolocation, IntentKind::Media, IntentKind::Devices,
                    IntentKind::Clipboard, IntentKind::MediaKeys}) {
    EXPECT_EQ(intent_kind(intent_name(kind)), kind);
  }
  EXPECT_EQ(intent_name(IntentKind::Geolocation), "geolocation");
  EXPECT_EQ(intent_kind("camera"), std::nullopt);
  EXPECT_EQ(intent_kind(""), std::nullopt);
}

}  // namespace
}  // namespace ordavin::host
