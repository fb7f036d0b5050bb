/*
 * Plays short histories of a web view against AutomaticDownloads and checks the verdict on each
 * download. A case is a list of steps: a download step calls start and compares the verdict, while
 * the other steps only change the state that later downloads meet. That state is the one free
 * download, the extra one a user action earns, and the origins with an open or closed question.
 * The order of steps in a case therefore matters.
 */
#include "host/automatic_downloads.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ordavin::host {
namespace {

using Verdict = AutomaticDownloads::Verdict;
constexpr auto Ask = PermissionAnswer::Ask;
constexpr auto Allow = PermissionAnswer::Allow;
constexpr auto Block = PermissionAnswer::Block;

// One step of a web view's life: a download (origin, kept answer, expected verdict), or an event.
struct Step {
  enum Kind { Download, UserAction, AnswerAllow, AnswerBlock, CloseQuestion, NewDocument } kind = Download;
  std::string origin;
  PermissionAnswer kept = Ask;
  Verdict expected = Verdict::Proceed;
};

Step download(std::string origin, PermissionAnswer kept, Verdict expected) {
  return {Step::Download, std::move(origin), kept, expected};
}
// The kept answer and the expected verdict stay at their defaults, because the loop reads them for
// downloads alone.
Step event(Step::Kind kind, std::string origin = {}) { return {kind, std::move(origin)}; }

TEST(AutomaticDownloads, OneProceedsThenEachOriginIsAskedOnceAndUserActionsLetOneMoreThrough) {
  const std::string a = "https://a.example", b = "https://b.example";
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // The free download belongs to the web view, so a new document does not bring it back, though it
  // does forget a closed question. A kept Allow spends nothing: after two allowed downloads from
  // a, the first one from blocked b still proceeds and only the second is refused.
  const Case cases[] = {
      {"one proceeds, the next ones of its origin wait for one question",
       {download(a, Ask, Verdict::Proceed), download(a, Ask, Verdict::Ask), download(a, Ask, Verdict::Ask)}},
      {"the one free download is the web view's, not each origin's",
       {download(a, Ask, Verdict::Proceed), download(b, Ask, Verdict::Ask)}},
      {"a user action lets exactly one more through",
       {download(a, Ask, Verdict::Proceed), event(Step::UserAction), download(a, Ask, Verdict::Proceed),
        download(a, Ask, Verdict::Ask)}},
      {"an origin being asked about keeps waiting after a user action",
       {download(a, Ask, Verdict::Proceed), download(a, Ask, Verdict::Ask), event(Step::UserAction),
        download(a, Ask, Verdict::Ask), download(b, Ask, Verdict::Proceed)}},
      {"kept answers: Allow never uses the free download, Block leaves it",
       {download(a, Allow, Verdict::Proceed), download(a, Allow, Verdict::Proceed), download(b, Block, Verdict::Proceed),
        download(b, Block, Verdict::Refuse), event(Step::UserAction), download(b, Block, Verdict::Proceed)}},
      {"an answer kept by the caller comes back as the kept answer",
       {download(a, Ask, Verdict::Proceed), download(a, Ask, Verdict::Ask), event(Step::AnswerBlock, a),
        download(a, Block, Verdict::Refuse)}},
      {"closing the question refuses for this document only",
       {download(a, Ask, Verdict::Proceed), download(a, Ask, Verdict::Ask), event(Step::CloseQuestion, a),
        download(a, Ask, Verdict::Refuse), event(Step::NewDocument), download(a, Ask, Verdict::Ask)}},
      {"a new document earns no free download",
       {download(a, Ask, Verdict::Proceed), event(Step::NewDocument), download(a, Ask, Verdict::Ask)}},
      {"an unknown origin is never asked about: refused but for a user action's one",
       {download("", Allow, Verdict::Proceed), download("", Allow, Verdict::Refuse), event(Step::UserAction),
        download("", Ask, Verdict::Proceed), download("", Ask, Verdict::Refuse)}},
  };
  for (const auto& c : cases) {
    // Each case gets its own object, since a spent free download would change the first verdict of
    // the next case.
    AutomaticDownloads limits;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      switch (step.kind) {
        case Step::Download:
          EXPECT_EQ(limits.start(step.origin, step.kept), step.expected) << c.name << ", step " << i;
          break;
        case Step::UserAction:
          limits.user_action();
          break;
        case Step::AnswerAllow:
        case Step::AnswerBlock:
          // The last argument tells a real answer from a closed question. After a real answer, the
          // later download steps pass it in as the kept answer.
          limits.answered(step.origin, step.kind == Step::AnswerAllow, true);
          break;
        case Step::CloseQuestion:
          // Closing counts as a refusal that is not kept, so the kept answer stays Ask and the
          // refusal ends with the document.
          limits.answered(step.origin, false, false);
          break;
        case Step::NewDocument:
          limits.document_replaced();
          break;
      }
    }
  }
}

}  // namespace
}  // namespace ordavin::host
