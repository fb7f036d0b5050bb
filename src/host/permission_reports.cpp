/*
 * Keeps a ledger of open page calls and works out from it which origin a permission request
 * belongs to. started() stores a call, or only counts it once a limit is reached; settled(),
 * prune() and the ending of documents take calls out again; judge() reads the tallies and the
 * unused lists. Reports, documents, lists and tallies all describe the same calls, so a change to
 * one must reach the others. Nothing here locks, so calls must not overlap, and `now` must not go
 * backwards.
 */
#include "host/permission_reports.hpp"

#include <algorithm>
#include <functional>

#include "support/names.hpp"

namespace ordavin::host {
namespace {

// In the order of IntentKind: both look-ups below convert between position and enum value, so a
// new kind needs its name at the same place.
constexpr std::array<std::string_view, kIntentKinds> kNames = {
    names::kIntentNotifications, names::kIntentGeolocation, names::kIntentMedia,
    names::kIntentDevices,       names::kIntentClipboard,   names::kIntentMediaKeys,
};

std::size_t index(IntentKind kind) { return static_cast<std::size_t>(kind); }

// Not symmetric in a and b, so frame 1 with serial 2 and frame 2 with serial 1 hash different
// values.
std::size_t mix(std::uint64_t a, std::uint64_t b) {
  return std::hash<std::uint64_t>{}(a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2)));
}

}  // namespace

std::optional<IntentKind> intent_kind(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<IntentKind>(i);
  }
  return std::nullopt;
}

std::string_view intent_name(IntentKind kind) { return kNames[index(kind)]; }

std::size_t PermissionReports::KeyHash::operator()(const ReportKey& key) const noexcept {
  return mix(mix(key.document.frame, key.document.serial), key.call);
}

std::size_t PermissionReports::DocumentHash::operator()(const DocumentId& id) const noexcept {
  return mix(id.frame, id.serial);
}

PermissionReports::PermissionReports(Limits limits) : limits_(limits) {}

void PermissionReports::add_open(IntentKind kind, const std::optional<std::string>& origin) {
  if (!origin) {
    ++untold_[index(kind)];
  } else {
    ++open_[index(kind)][*origin];
  }
}

// An origin leaves the map when its count reaches zero, so the map's size is the number of origins
// with open calls, as judge() reads it. Each call must match an earlier add_open, or untold_ would
// wrap below zero.
void PermissionReports::remove_open(IntentKind kind, const std::optional<std::string>& origin) {
  if (!origin) {
    --untold_[index(kind)];
    return;
  }
  auto& open = open_[index(kind)];
  auto it = open.find(*origin);
  if (it != open.end() && --it->second == 0) open.erase(it);
}

void PermissionReports::erase_report(std::unordered_map<ReportKey, Report, KeyHash>::iterator it, Document& document) {
  const Report& report = it->second;
  remove_open(report.kind, document.origin);
  age_.erase(report.age);
  // judge() has already unlinked a used report, so its iterator no longer points at anything.
  if (!report.used) unused_[index(report.kind)].erase(report.unused);
  auto& calls = document.calls;
  auto call = std::find(calls.begin(), calls.end(), it->first.call);  // at most per_document
  if (call != calls.end()) {
    *call = calls.back();
    calls.pop_back();
  }
  // Last, because report and it->first live in the entry this removes.
  reports_.erase(it);
}

void PermissionReports::forget_counted(Document& document, DocumentId) {
  if (!document.in_counted) return;
  for (std::size_t k = 0; k < kIntentKinds; ++k) {
    // One removal per kind, whatever the count, as started() adds a single open entry for a
    // document's first counted call of a kind.
    if (document.counted[k] > 0) remove_open(static_cast<IntentKind>(k), document.origin);
    document.counted[k] = 0;
  }
  counted_.erase(document.counted_age);
  document.in_counted = false;
}

void PermissionReports::erase_document(std::unordered_map<DocumentId, Document, DocumentHash>::iterator it) {
  Document& document = it->second;
  forget_counted(document, it->first);
  while (!document.calls.empty()) {
    auto report = reports_.find(ReportKey{it->first, document.calls.back()});
    if (report == reports_.end()) {
      document.calls.pop_back();
      continue;
    }
    erase_report(report, document);
  }
  auto serials = serials_.find(it->first.frame);
  if (serials != serials_.end()) {
    std::erase(serials->second, it->first.serial);
    if (serials->second.empty()) serials_.erase(serials);
  }
  documents_.erase(it);
}

void PermissionReports::started(DocumentId id, const std::optional<std::string>& origin, IntentKind kind,
                                std::uint64_t call, std::int64_t now) {
  // First, so that expired reports take no room under the limits, and before the look-up, since it
  // may erase this very document.
  prune(now);
  auto [it, created] = documents_.try_emplace(id);
  Document& document = it->second;
  if (created) {
    document.origin = origin;
    serials_[id.frame].push_back(id.serial);
  } else if (document.origin != origin) {
    // One document, told apart once and not another time: from now on it cannot be told.
    for (std::uint64_t stored : document.calls) {
      // Moves each stored call from its origin's tally to untold_; document.origin changes only
      // after both loops, as remove_open needs the old value.
      const IntentKind stored_kind = reports_.at(ReportKey{id, stored}).kind;
      remove_open(stored_kind, document.origin);
      add_open(stored_kind, std::nullopt);
    }
    for (std::size_t k = 0; k < kIntentKinds; ++k) {
      if (document.counted[k] == 0) continue;
      remove_open(static_cast<IntentKind>(k), document.origin);
      add_open(static_cast<IntentKind>(k), std::nullopt);
    }
    document.origin = std::nullopt;
  }
  const ReportKey key{id, call};
  if (reports_.contains(key)) return;  // a call reported twice is still one call

  if (document.calls.size() >= limits_.per_document || reports_.size() >= limits_.total) {
    // Only counted: the call keeps its document among those that might ask, and explains nothing.
    if (reports_.size() >= limits_.total) saturated_until_ = now + limits_.lifetime;
    // With the default limits a document's 33rd open call lands here. Only the step from 0 to 1
    // adds an open entry; later ones just raise the count.
    if (document.counted[index(kind)]++ == 0) add_open(kind, document.origin);
    if (document.in_counted) counted_.erase(document.counted_age);
    // Back to the end with a new time, which keeps counted_ in counted_time order for prune().
    document.counted_age = counted_.insert(counted_.end(), id);
    document.in_counted = true;
    document.counted_time = now;
    return;
  }
  Report report;
  report.kind = kind;
  report.time = now;
  // List iterators stay valid while other elements come and go, so erase_report can unlink without
  // a search.
  report.age = age_.insert(age_.end(), key);
  report.unused = unused_[index(kind)].insert(unused_[index(kind)].end(), key);
  reports_.emplace(key, report);
  document.calls.push_back(call);
  add_open(kind, document.origin);
}

void PermissionReports::settled(DocumentId id, IntentKind kind, std::uint64_t call) {
  auto document = documents_.find(id);
  if (document == documents_.end()) return;
  auto report = reports_.find(ReportKey{id, call});
  if (report != reports_.end() && report->second.kind == kind) {
    erase_report(report, document->second);
  } else if (auto& counted = document->second.counted[index(kind)]; counted > 0) {
    // Two counted calls of a kind share one open entry: the first to settle leaves the entry, the
    // second removes it.
    if (--counted == 0) {
      remove_open(kind, document->second.origin);
      if (std::all_of(document->second.counted.begin(), document->second.counted.end(),
                      [](std::uint32_t n) { return n == 0; })) {
        forget_counted(document->second, id);
      }
    }
  }
  // A document is kept only while it has stored or counted calls.
  if (document->second.calls.empty() && !document->second.in_counted) erase_document(document);
}

PermissionReports::Judgement PermissionReports::judge(std::span<const IntentKind> kinds, bool use, std::int64_t now) {
  prune(now);
  Judgement judgement;
  if (now < saturated_until_) {
    judgement.verdict = Verdict::UntoldDocument;
    return judgement;
  }
  const std::string* origin = nullptr;
  for (IntentKind kind : kinds) {
    if (untold_[index(kind)] > 0) {
      judgement.verdict = Verdict::UntoldDocument;
      return judgement;
    }
    const auto& open = open_[index(kind)];
    if (open.empty()) continue;
    // The second test catches origins split over kinds: Media open for one origin and Devices for
    // another leaves one origin in each map, yet two in all.
    if (open.size() > 1 || (origin != nullptr && *origin != open.begin()->first)) {
      judgement.verdict = Verdict::SeveralOrigins;
      return judgement;
    }
    origin = &open.begin()->first;
  }
  if (origin == nullptr) {
    judgement.verdict = Verdict::NoCall;
    return judgement;
  }
  if (origin->empty() || *origin == "null") {
    judgement.verdict = Verdict::UntoldDocument;  // an opaque origin names nobody a user knows
    return judgement;
  }
  judgement.origin = *origin;
  for (IntentKind kind : kinds) {
    auto& unused = unused_[index(kind)];
    if (unused.empty()) continue;
    // Kinds are tried in the order given, so this is the oldest unused report of the first kind
    // that has one, not the oldest of them all.
    const ReportKey key = unused.front();
    judgement.document = key.document;
    judgement.verdict = Verdict::Explained;
    if (use) {
      // The flag and the pop belong together, as erase_report relies on the flag. The report stays
      // open and keeps counting for its origin until it is erased.
      reports_.at(key).used = true;
      unused.pop_front();
    }
    return judgement;
  }
  if (!use) {
    judgement.verdict = Verdict::Explained;  // open calls of that origin, each used already
    return judgement;
  }
  // Every open call of that origin explains a request already, or was only counted.
  judgement.origin.clear();
  judgement.verdict = Verdict::NoCall;
  return judgement;
}

void PermissionReports::document_created(DocumentId created, bool main_frame) {
  if (main_frame) {
    clear();
    return;
  }
  auto serials = serials_.find(created.frame);
  if (serials == serials_.end()) return;
  // A copy, because erase_document edits this vector and may drop its map entry.
  const std::vector<std::uint64_t> ended = serials->second;  // at most a few per frame
  for (std::uint64_t serial : ended) {
    if (serial == created.serial) continue;
    auto it = documents_.find(DocumentId{created.frame, serial});
    if (it != documents_.end()) erase_document(it);
  }
}

void PermissionReports::frame_removed(std::uint64_t frame) {
  auto serials = serials_.find(frame);
  if (serials == serials_.end()) return;
  const std::vector<std::uint64_t> ended = serials->second;
  for (std::uint64_t serial : ended) {
    auto it = documents_.find(DocumentId{frame, serial});
    if (it != documents_.end()) erase_document(it);
  }
}

void PermissionReports::clear() {
  reports_.clear();
  documents_.clear();
  serials_.clear();
  age_.clear();
  counted_.clear();
  for (auto& unused : unused_) unused.clear();
  for (auto& open : open_) open.clear();
  untold_.fill(0);
  saturated_until_ = 0;
}

bool PermissionReports::prune(std::int64_t now) {
  const std::int64_t oldest = now - limits_.lifetime;
  while (!age_.empty()) {
    const ReportKey key = age_.front();
    auto report = reports_.find(key);
    // With a lifetime of 60,000,000, a report from time 0 stays at 59,999,999 and goes at
    // 60,000,000. The list is oldest first, so the first younger report ends the loop.
    if (report->second.time > oldest) break;
    auto document = documents_.find(key.document);
    erase_report(report, document->second);
    if (document->second.calls.empty() && !document->second.in_counted) erase_document(document);
  }
  while (!counted_.empty()) {
    auto document = documents_.find(counted_.front());
    // counted_time is that of the latest counted call, so a document's counted calls lapse
    // together, one lifetime after it.
    if (document->second.counted_time > oldest) break;
    forget_counted(document->second, document->first);
    if (document->second.calls.empty()) erase_document(document);
  }
  return !age_.empty() || !counted_.empty();
}

}  // namespace ordavin::host
