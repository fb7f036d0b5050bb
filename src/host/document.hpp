#pragma once
// Who made a page call: the document, not the frame or the web view that shows it now.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace ordavin::host {

// One document: one load of one frame of a web view. The platform fixes it when the document's
// scripts are set up, before any of them runs; nothing a page does can choose or change it. A
// document ends when its frame has a new one, or is removed.
struct DocumentId {
  std::uint64_t frame = 0;   // the frame, within its web view
  std::uint64_t serial = 0;  // this load of the frame; unique in the run, never 0
  auto operator<=>(const DocumentId&) const = default;
};

// Whether `existing` ended when `created` arrived: the same frame's earlier document, or, for a
// new main-frame document, any other document of the page.
[[nodiscard]] inline bool ended_by(const DocumentId& existing, const DocumentId& created, bool main_frame) {
  return existing != created && (main_frame || existing.frame == created.frame);
}

// One document of one web view: whom an answer, a listener or parked data belongs to.
struct PageDocument {
  std::string webview_label;
  DocumentId document;
  auto operator<=>(const PageDocument&) const = default;
};

// The document a call came from, when its transport could prove it.
[[nodiscard]] inline std::optional<PageDocument> caller_document(const std::string& webview_label,
                                                                 const std::optional<DocumentId>& document) {
  if (!document) return std::nullopt;
  return PageDocument{webview_label, *document};
}

}  // namespace ordavin::host
