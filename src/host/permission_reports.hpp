#pragma once
// Which document asked for a permission. The browser's permission requests do not say which
// document made them; a script in every document reports each page call that may ask (its kind,
// when it starts and when it has settled), and the platform adds the document, with the origin
// fixed when the document's scripts were set up. A request is then explained by the open reports
// of its kind:
//
//   - no open report of that kind: no page call explains it; refused without asking;
//   - open reports from documents of several origins, or from a document that could not be told
//     (a kept function of a document that is no longer current), or with an opaque origin: the
//     prompt could not name the one that asks; refused without asking;
//   - otherwise the request is that origin's, and (when it is one to be answered) uses up the
//     oldest open report of its kind that no request has used yet.
//
// Whatever a page repeats costs the same each time: each document keeps at most `per_document`
// reports (calls beyond that are only counted, and explain no request), every operation is
// constant time, and reports older than `lifetime` are dropped by prune(), which the platform
// runs on a timer as well as on each report. A document that ends takes its reports with it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/document.hpp"

namespace ordavin::host {

// The kinds of page call the intents script reports (names.def spells them).
enum class IntentKind : std::uint8_t { Notifications, Geolocation, Media, Devices, Clipboard, MediaKeys };
inline constexpr std::size_t kIntentKinds = 6;

// The kind a report names; nothing for a name no script sends.
[[nodiscard]] std::optional<IntentKind> intent_kind(std::string_view name);
[[nodiscard]] std::string_view intent_name(IntentKind kind);

class PermissionReports {
 public:
  struct Limits {
    std::size_t per_document = 32;     // stored reports of one document
    std::size_t total = 4096;          // stored reports of the web view
    std::int64_t lifetime = 60'000'000;  // microseconds
  };

  enum class Verdict {
    Explained,        // `origin` and `document` say whose request it is
    NoCall,           // no page call explains it
    SeveralOrigins,   // documents of several origins might have made it
    UntoldDocument,   // a document that could not be told (no longer current, opaque, or too many)
  };
  struct Judgement {
    Verdict verdict = Verdict::NoCall;
    std::string origin;
    DocumentId document;
  };

  PermissionReports() : PermissionReports(Limits{}) {}
  explicit PermissionReports(Limits limits);

  // A document began a call of `kind`. `origin` is the document's own (fixed when its scripts were
  // set up); nothing when the platform could not tell the document (it is no longer current).
  // `now` in microseconds, of a monotonic clock.
  void started(DocumentId document, const std::optional<std::string>& origin, IntentKind kind, std::uint64_t call,
               std::int64_t now);
  // The call has settled; a call not known (already settled, used, pruned or only counted) does
  // nothing but lower its document's count.
  void settled(DocumentId document, IntentKind kind, std::uint64_t call);

  // Whose request of any of `kinds` this is. With `use`, the explaining report is used up.
  [[nodiscard]] Judgement judge(std::span<const IntentKind> kinds, bool use, std::int64_t now);

  // A document ended: its reports go. ended_by() says which documents a new one ends.
  void document_created(DocumentId created, bool main_frame);
  void frame_removed(std::uint64_t frame);
  void clear();

  // Drops what is older than the lifetime. Returns whether anything is left to prune later.
  bool prune(std::int64_t now);

  [[nodiscard]] std::size_t stored() const { return reports_.size(); }
  [[nodiscard]] std::size_t documents() const { return documents_.size(); }

 private:
  struct ReportKey {
    DocumentId document;
    std::uint64_t call = 0;
    bool operator==(const ReportKey&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const ReportKey& key) const noexcept;
  };
  struct DocumentHash {
    std::size_t operator()(const DocumentId& id) const noexcept;
  };
  struct Report {
    IntentKind kind = IntentKind::Notifications;
    std::int64_t time = 0;
    bool used = false;
    std::list<ReportKey>::iterator age;     // in age_
    std::list<ReportKey>::iterator unused;  // in unused_[kind], while not used
  };
  // What of one document is open: its stored calls and, per kind, the calls beyond the bound.
  struct Document {
    std::optional<std::string> origin;  // nothing: could not be told
    std::vector<std::uint64_t> calls;   // stored, at most per_document
    std::array<std::uint32_t, kIntentKinds> counted{};
    std::int64_t counted_time = 0;      // the last counted call's start
    std::list<DocumentId>::iterator counted_age;  // in counted_, while anything is counted
    bool in_counted = false;
  };

  // How many open calls of each kind each origin has (a document's counted calls add one).
  void add_open(IntentKind kind, const std::optional<std::string>& origin);
  void remove_open(IntentKind kind, const std::optional<std::string>& origin);
  void erase_report(std::unordered_map<ReportKey, Report, KeyHash>::iterator it, Document& document);
  void forget_counted(Document& document, DocumentId id);
  void erase_document(std::unordered_map<DocumentId, Document, DocumentHash>::iterator it);

  Limits limits_;
  std::unordered_map<ReportKey, Report, KeyHash> reports_;
  std::unordered_map<DocumentId, Document, DocumentHash> documents_;
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> serials_;  // documents_ by frame
  std::list<ReportKey> age_;                               // stored reports, oldest first
  std::list<DocumentId> counted_;                          // documents with counted calls, oldest first
  std::array<std::list<ReportKey>, kIntentKinds> unused_;  // not used by a request, oldest first
  // Per kind: open calls by origin, and those of documents that could not be told.
  std::array<std::unordered_map<std::string, std::size_t>, kIntentKinds> open_;
  std::array<std::size_t, kIntentKinds> untold_{};
  // Reports beyond the web view's total bound: nothing can be told until this time.
  std::int64_t saturated_until_ = 0;
};

}  // namespace ordavin::host
