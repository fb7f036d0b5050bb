#pragma once
// Downloads a page starts on its own, limited as the Windows browser limits them: one download
// proceeds; after it, each download waits for the user's answer for the origin of the document
// that started it ("<origin> wants to download multiple files"), until the user next presses a
// button or a key in the page, which lets one more through. An answer the user kept applies to
// that origin from then on: Allow lets its downloads through, Block refuses all but the one a
// user's action lets through. One record per web view.
#include <set>
#include <string>
#include <string_view>

#include "host/permission_store.hpp"

namespace ordavin::host {

// The kind the answers are kept as among the other permission answers.
inline constexpr std::string_view kAutomaticDownloadsKind = "automatic-downloads";

class AutomaticDownloads {
 public:
  enum class Verdict {
    Proceed,  // downloads now
    Ask,      // waits for the answer to the question for its origin (asked once per origin)
    Refuse,   // cancelled without asking
  };

  // A download starts. `origin` is that of the document that started it, empty when that cannot
  // be told (its download is refused, but for the one a user's action lets through: no answer
  // may be asked for or applied in the name of an origin that is not known). `kept` is the
  // answer the user keeps for that origin.
  Verdict start(const std::string& origin, PermissionAnswer kept);

  // The user pressed a button or a key in the page: the next download proceeds.
  void user_action() { free_ = true; }

  // The question for `origin` is answered. `kept`: the answer is kept by the caller (and comes
  // back through `start`'s `kept`); otherwise it holds for this web view's current document.
  void answered(const std::string& origin, bool allow, bool kept);

  // The web view shows a new document: the questions are gone and answers of this time forgotten.
  // The free download stays used, so a page cannot earn one by loading itself again.
  void document_replaced();

  [[nodiscard]] bool asking(const std::string& origin) const { return asking_.count(origin) != 0; }

 private:
  bool free_ = true;
  std::set<std::string> asking_;
  std::set<std::string> allowed_;  // answered this time
  std::set<std::string> refused_;
};

}  // namespace ordavin::host
