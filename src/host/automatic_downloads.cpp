/*
 * Weighs the user's answers for an origin against one free download, where the order of the checks
 * in start decides which of them wins.
 */
#include "host/automatic_downloads.hpp"

namespace ordavin::host {

AutomaticDownloads::Verdict AutomaticDownloads::start(const std::string& origin, PermissionAnswer kept) {
  // Downloads of an origin being asked about wait for that answer, whatever else happened.
  if (!origin.empty() && asking_.count(origin) != 0) return Verdict::Ask;
  // Checked before the free download, so an allowed origin does not use it up.
  if (!origin.empty() && (allowed_.count(origin) != 0 || kept == PermissionAnswer::Allow)) return Verdict::Proceed;
  if (free_) {
    free_ = false;
    return Verdict::Proceed;
  }
  // An empty origin stops here at the latest, so it never gets into asking_.
  if (origin.empty() || refused_.count(origin) != 0 || kept == PermissionAnswer::Block) return Verdict::Refuse;
  asking_.insert(origin);
  return Verdict::Ask;
}

void AutomaticDownloads::answered(const std::string& origin, bool allow, bool kept) {
  asking_.erase(origin);
  if (kept) return;
  (allow ? allowed_ : refused_).insert(origin);
}

void AutomaticDownloads::document_replaced() {
  asking_.clear();
  allowed_.clear();
  refused_.clear();
}

}  // namespace ordavin::host
