/*
 * Chooses the MIME type of an asset from its bytes and, failing that, from its name.
 * mime_for_asset asks mime_from_signature, which runs a fixed sequence of signature tests and
 * hands container formats to helpers that look further inside; when nothing matches,
 * mime_from_extension supplies a type and falls back to HTML. Returned views refer to string
 * literals, so they outlive the asset's bytes.
 */
#include "host/mime.hpp"

#include <array>

#include "support/text.hpp"

namespace ordavin::host {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Data too short for the signature is a mismatch, so callers may probe offsets beyond the end of
// small assets.
bool has_at(Bytes b, std::size_t offset, std::string_view sig) {
  if (b.size() < offset + sig.size()) return false;
  for (std::size_t i = 0; i < sig.size(); ++i) {
    if (b[offset + i] != static_cast<std::uint8_t>(sig[i])) return false;
  }
  return true;
}
bool has(Bytes b, std::string_view sig) { return has_at(b, 0, sig); }

std::uint32_t read_le32(Bytes b, std::size_t at) {
  // Does no bounds check: the caller must have made sure of at + 4 bytes. Each byte is widened
  // first, because one promoted to int could overflow when shifted by 24.
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t read_le16(Bytes b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

using namespace std::string_view_literals;

// ISO base media files (MP4, QuickTime, HEIF, AVIF, 3GP): a "ftyp" box whose major brand
// names the kind.
std::optional<std::string_view> iso_media(Bytes b) {
  // Bytes 0 to 3 hold the box size, 4 to 7 "ftyp" and 8 to 11 the major brand, hence the minimum
  // of 12.
  if (!has_at(b, 4, "ftyp") || b.size() < 12) return std::nullopt;
  std::string_view brand(reinterpret_cast<const char*>(b.data() + 8), 4);
  if (brand == "avif" || brand == "avis") return "image/avif";
  if (brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis" || brand == "hevc" ||
      brand == "hevx" || brand == "mif1" || brand == "msf1")
    return "image/heif";
  if (brand == "qt  ") return "video/quicktime";
  if (brand == "M4V " || brand == "M4VH" || brand == "M4VP") return "video/x-m4v";
  if (brand == "M4A " || brand == "M4B ") return "audio/mp4";
  // Compares three characters because the fourth varies, as in "3gp4" and "3gp5".
  if (brand.substr(0, 3) == "3gp") return "video/3gpp";
  if (brand.substr(0, 3) == "3g2") return "video/3gpp2";
  if (brand == "mp41" || brand == "mp42" || brand == "isom" || brand == "iso2" || brand == "iso4" ||
      brand == "iso5" || brand == "iso6" || brand == "avc1" || brand == "dash" || brand == "mmp4" ||
      brand == "MSNV" || brand == "F4V ")
    return "video/mp4";
  return std::nullopt;
}

// ZIP and the formats built on it: OpenDocument and EPUB name themselves in a stored first
// entry "mimetype"; Office Open XML is told by the folders of its first entries.
std::string_view zip_kind(Bytes b) {
  // A local file header has 30 fixed bytes before the entry name. "mimetype" takes 8 more, so with
  // no extra field the stored content starts at 38.
  if (has_at(b, 30, "mimetype")) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kStored{{
        {"application/epub+zip", "application/epub+zip"},
        {"application/vnd.oasis.opendocument.text", "application/vnd.oasis.opendocument.text"},
        {"application/vnd.oasis.opendocument.spreadsheet", "application/vnd.oasis.opendocument.spreadsheet"},
        {"application/vnd.oasis.opendocument.presentation", "application/vnd.oasis.opendocument.presentation"},
        {"application/vnd.oasis.opendocument.graphics", "application/vnd.oasis.opendocument.graphics"},
        {"application/vnd.oasis.opendocument.chart", "application/vnd.oasis.opendocument.chart"},
        {"application/vnd.oasis.opendocument.formula", "application/vnd.oasis.opendocument.formula"},
    }};
    for (const auto& [content, type] : kStored) {
      if (has_at(b, 38, content)) return type;
    }
  }
  // Walk the first local file headers (sizes are known unless bit 3 defers them).
  std::size_t at = 0;
  // Looks at no more than 16 entries, and the size test covers the fixed header fields read below.
  for (int entry = 0; entry < 16 && b.size() >= at + 30 && has_at(b, at, "PK\x03\x04"); ++entry) {
    std::uint16_t flags = read_le16(b, at + 6);
    std::uint32_t compressed = read_le32(b, at + 18);
    std::uint16_t name_len = read_le16(b, at + 26);
    std::uint16_t extra_len = read_le16(b, at + 28);
    if (b.size() < at + 30 + name_len) break;
    std::string_view name(reinterpret_cast<const char*>(b.data() + at + 30), name_len);
    if (name.starts_with("word/")) return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    if (name.starts_with("xl/")) return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    if (name.starts_with("ppt/")) return "application/vnd.openxmlformats-officedocument.presentationml.presentation";
    if (name == "META-INF/MANIFEST.MF") return "application/java-archive";
    // With bit 3 set the sizes follow the data, so the next header's position is unknown; this
    // entry's name has been tested by then.
    if ((flags & 0x08) != 0) break;
    // A first entry with a 19-byte name, no extra field and 300 compressed bytes puts the next
    // header at 30 + 19 + 0 + 300 = 349.
    at += 30u + name_len + extra_len + compressed;
  }
  // Also reached by an archive that starts with the end record, as an empty one does, because the
  // walk needs a local header.
  return "application/zip";
}

bool is_space(std::uint8_t c) { return c == '\t' || c == '\n' || c == '\x0C' || c == '\r' || c == ' '; }

// After leading white space, one of the tags that only HTML starts with, followed by a space
// or ">".
bool is_html(Bytes b) {
  static constexpr std::array<std::string_view, 17> kTags{
      "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE",
      "<A", "<STYLE", "<TITLE", "<B", "<BODY", "<BR", "<P", "<!--"};
  std::size_t i = 0;
  while (i < b.size() && is_space(b[i])) ++i;
  std::string_view text(reinterpret_cast<const char*>(b.data() + i), b.size() - i);
  for (std::string_view tag : kTags) {
    // The following character keeps short tags from matching longer ones: "<B" does not match
    // "<BLOCKQUOTE>". Requiring text longer than the tag makes that index valid.
    if (text.size() > tag.size() && starts_with_ignoring_ascii_case(text, tag) &&
        (text[tag.size()] == ' ' || text[tag.size()] == '>'))
      return true;
  }
  return false;
}

std::optional<std::string_view> riff_kind(Bytes b) {
  if (!has(b, "RIFF")) return std::nullopt;
  if (has_at(b, 8, "WEBP")) return "image/webp";
  if (has_at(b, 8, "WAVE")) return "audio/x-wav";
  if (has_at(b, 8, "AVI ")) return "video/x-msvideo";
  return std::nullopt;
}

std::string_view matroska_kind(Bytes b) {
  // The EBML header names the document type within its first bytes.
  std::size_t limit = b.size() < 4096 ? b.size() : 4096;
  std::string_view head(reinterpret_cast<const char*>(b.data()), limit);
  // Looks for the word itself instead of parsing EBML elements; the limit of 4096 bytes bounds the
  // search.
  return head.find("webm") != std::string_view::npos ? "video/webm" : "video/x-matroska";
}

}  // namespace

// The first match wins, so a longer or more specific signature must stay above a shorter one that
// it starts with.
std::optional<std::string_view> mime_from_signature(Bytes b) {
  // Images.
  if (has(b, "\xFF\xD8\xFF")) return "image/jpeg";
  if (has(b, "\x89PNG\r\n\x1A\n")) return "image/png";
  if (has(b, "GIF87a") || has(b, "GIF89a")) return "image/gif";
  if (auto riff = riff_kind(b)) return riff;
  // CR2 files are TIFF files with "CR" at offset 8, so this test must precede the plain TIFF one.
  // The sv suffix keeps the full length of literals with zero bytes; as plain C strings they would
  // end at the first one.
  if (has(b, "II*\0"sv) && has_at(b, 8, "CR")) return "image/x-canon-cr2";
  if (has(b, "II*\0"sv) || has(b, "MM\0*"sv)) return "image/tiff";
  if (has(b, "II\xBC")) return "image/vnd.ms-photo";
  // Two letters are weak evidence, so the size of a BMP file header, 14 bytes, is required too.
  if (has(b, "BM") && b.size() >= 14) return "image/bmp";
  if (has(b, "\0\0\1\0"sv)) return "image/vnd.microsoft.icon";
  if (has(b, "8BPS")) return "image/vnd.adobe.photoshop";
  if (has(b, "\xFF\x0A") || has(b, "\0\0\0\x0CJXL \r\n\x87\n"sv)) return "image/jxl";
  if (auto media = iso_media(b)) return media;
  // Video and audio.
  if (has(b, "\x1A\x45\xDF\xA3")) return matroska_kind(b);
  if (has(b, "\x30\x26\xB2\x75\x8E\x66\xCF\x11")) return "video/x-ms-wmv";
  if (has(b, "\0\0\1\xBA"sv) || has(b, "\0\0\1\xB3"sv)) return "video/mpeg";
  if (has(b, "FLV\x01")) return "video/x-flv";
  if (has(b, "MThd")) return "audio/midi";
  if (has(b, "ID3") || has(b, "\xFF\xFB") || has(b, "\xFF\xF3") || has(b, "\xFF\xF2")) return "audio/mpeg";
  // An Ogg page header is 27 bytes plus a segment table, which has one entry for a short first
  // packet, so its data starts at 28.
  if (has(b, "OggS")) return has_at(b, 28, "OpusHead") ? "audio/opus" : "audio/ogg";
  if (has(b, "fLaC")) return "audio/x-flac";
  if (has(b, "#!AMR\n")) return "audio/amr";
  if (has(b, "FORM") && has_at(b, 8, "AIFF")) return "audio/x-aiff";
  if (has(b, "\xFF\xF1") || has(b, "\xFF\xF9")) return "audio/aac";
  // Documents and archives.
  if (has(b, "%PDF")) return "application/pdf";
  if (has(b, "PK\x03\x04") || has(b, "PK\x05\x06") || has(b, "PK\x07\x08")) return zip_kind(b);
  if (has(b, "Rar!\x1A\x07")) return "application/vnd.rar";
  if (has(b, "\x1F\x8B\x08")) return "application/gzip";
  if (has(b, "BZh")) return "application/x-bzip2";
  if (has(b, "7z\xBC\xAF\x27\x1C")) return "application/x-7z-compressed";
  // Split so that the hex escape does not take in the "7" as another digit; the ELF signature
  // below is split for the same reason.
  if (has(b, "\xFD" "7zXZ\0"sv)) return "application/x-xz";
  if (has(b, "\x28\xB5\x2F\xFD")) return "application/zstd";
  if (has_at(b, 257, "ustar")) return "application/x-tar";
  if (has(b, "{\\rtf")) return "application/rtf";
  if (has(b, "%!")) return "application/postscript";
  if (has(b, "SQLite format 3\0"sv)) return "application/vnd.sqlite3";
  if (has(b, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return "application/x-ole-storage";
  // Debian packages are ar archives, so their longer signature is tested before the general one.
  if (has(b, "!<arch>\ndebian-binary")) return "application/vnd.debian.binary-package";
  if (has(b, "!<arch>\n")) return "application/x-unix-archive";
  if (has(b, "FWS") || has(b, "CWS")) return "application/x-shockwave-flash";
  // Fonts.
  if (has(b, "wOFF")) return "font/woff";
  if (has(b, "wOF2")) return "font/woff2";
  if (has(b, "\0\1\0\0\0"sv)) return "font/ttf";
  if (has(b, "OTTO")) return "font/otf";
  // Executables.
  if (has(b, "\0asm"sv)) return "application/wasm";
  if (has(b, "\x7F" "ELF")) return "application/x-executable";
  if (has(b, "MZ")) return "application/vnd.microsoft.portable-executable";
  // Text.
  if (is_html(b)) return "text/html";
  if (has(b, "<?xml ")) return "text/xml";
  if (has(b, "#!")) return "text/x-shellscript";
  return std::nullopt;
}

std::string_view mime_from_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  // "app.min.js" gives "js"; a name without a dot is looked up whole.
  std::string_view ext = dot == std::string_view::npos ? name : name.substr(dot + 1);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTable{{
      {"bin", "application/octet-stream"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  for (const auto& [key, type] : kTable) {
    if (key == ext) return type;
  }
  return "text/html";
}

std::string_view mime_for_asset(Bytes bytes, std::string_view name) {
  // An SVG file can open with an XML declaration or a comment, which the signatures would report
  // as XML or HTML, so its name alone decides.
  if (!name.ends_with(".svg")) {
    if (auto found = mime_from_signature(bytes); found && *found != "text/plain") return *found;
  }
  return mime_from_extension(name);
}

}  // namespace ordavin::host
