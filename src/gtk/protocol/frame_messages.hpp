#pragma once
// The private protocol between the UI process and the web-process extension
// (web_extension.cpp). No name here is visible to pages.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ordavin::gtk {

// Web process -> UI: a string a document posted, "(aystt)": body (its UTF-8, exactly as posted),
// the document's origin (fixed when its scripts were set up), frame id, document serial.
inline constexpr const char* kFrameMessage = "ordavin.frame-message";
// Web process -> UI: a frame has a new document, "(ttb)": frame id, document serial, whether it
// is the main frame. Every earlier document of that frame (of every frame, for the main frame)
// is gone.
inline constexpr const char* kDocumentCreated = "ordavin.document-created";
// Web process -> UI: a frame is gone, with its document, "(t)": frame id.
inline constexpr const char* kFrameRemoved = "ordavin.frame-removed";
// UI -> web process: evaluate a script in one document, "(tts)": frame id, document serial,
// script. Dropped when that document is no longer its frame's current one.
inline constexpr const char* kFrameEval = "ordavin.frame-eval";
// UI -> web process: settle a callback of one document with bytes, which the page gets as an
// array of their numbers (what a JSON array of them reads as), "(ttuay)": frame id, document
// serial, callback id, the bytes. Dropped like kFrameEval. A binary result over the message port
// travels so, not as a script four times its size.
inline constexpr const char* kFrameAnswerNumbers = "ordavin.frame-answer-numbers";
// UI -> web process: settle a callback of one document with the value of JSON text, read with the
// JSON reader the document had before its scripts ran, "(ttus)": frame id, document serial,
// callback id, the text. Dropped like kFrameEval. A message-port answer travels so: as a script
// of its own (its callback id in its text) it would be compiled anew each time.
inline constexpr const char* kFrameAnswerJson = "ordavin.frame-answer-json";

// The stamp a document's keyed transport puts on its command endpoint requests:
// "<frame>.<serial>.<HMAC-SHA256 of "<frame>.<serial>" under the run's document secret, hex>".
// The secret goes to the extension with its initialisation data and never into any page.
inline constexpr std::size_t kDocumentSecretSize = 32;

std::string document_stamp(std::span<const std::uint8_t> secret, std::uint64_t frame, std::uint64_t serial);

struct StampedDocument {
  std::uint64_t frame = 0;
  std::uint64_t serial = 0;
};
// The document a stamp names, when the stamp is genuine.
std::optional<StampedDocument> verify_document_stamp(std::span<const std::uint8_t> secret, std::string_view stamp);
// Web process -> UI: Alt+Left or Alt+Right that the page did not take, "s": "back" or "forward".
inline constexpr const char* kHistoryKey = "ordavin.history-key";

}  // namespace ordavin::gtk
