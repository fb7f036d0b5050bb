// Document stamps: made in the web process by the extension, checked in the UI process. Both
// sides link this file; it needs nothing but GLib.
#include <glib.h>

#include <charconv>

#include "gtk/protocol/frame_messages.hpp"
#include "gtk/protocol/glib_handles.hpp"
#include "support/constant_time.hpp"

namespace ordavin::gtk {
namespace {

std::string signed_part(std::uint64_t frame, std::uint64_t serial) {
  return std::to_string(frame) + "." + std::to_string(serial);
}

std::string mac_hex(std::span<const std::uint8_t> secret, std::string_view text) {
  GCharHandle hex(g_compute_hmac_for_data(G_CHECKSUM_SHA256, secret.data(), secret.size(),
                                          reinterpret_cast<const guchar*>(text.data()), text.size()));
  return hex ? std::string(hex.get()) : std::string();
}

bool parse_decimal(std::string_view text, std::uint64_t& out) {
  if (text.empty() || text.size() > 20) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string document_stamp(std::span<const std::uint8_t> secret, std::uint64_t frame, std::uint64_t serial) {
  std::string text = signed_part(frame, serial);
  return text + "." + mac_hex(secret, text);
}

std::optional<StampedDocument> verify_document_stamp(std::span<const std::uint8_t> secret, std::string_view stamp) {
  if (secret.size() != kDocumentSecretSize) return std::nullopt;
  const std::size_t first = stamp.find('.');
  const std::size_t second = first == std::string_view::npos ? first : stamp.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  StampedDocument document;
  if (!parse_decimal(stamp.substr(0, first), document.frame) ||
      !parse_decimal(stamp.substr(first + 1, second - first - 1), document.serial) || document.serial == 0) {
    return std::nullopt;
  }
  // Recomputed from the parsed numbers, so only the canonical spelling passes; compared without
  // an early exit.
  const std::string expected = mac_hex(secret, signed_part(document.frame, document.serial));
  const std::string_view given = stamp.substr(second + 1);
  if (expected.empty() || !constant_time_equals(given, expected) ||
      stamp.substr(0, second) != signed_part(document.frame, document.serial)) {
    return std::nullopt;
  }
  return document;
}

}  // namespace ordavin::gtk
