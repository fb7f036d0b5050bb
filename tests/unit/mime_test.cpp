/*
 * Checks how a content type is found from leading bytes, from a file name's extension, and from
 * the two combined for an asset. A signature lookup may find nothing, whereas the extension lookup
 * always gives a type in these cases, with text/html for names it does not know. The last test
 * fixes which source wins when they disagree. The samples are built in memory, and no files are
 * read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/mime.hpp"

namespace ordavin::host {
namespace {

// The length comes from the view, so NUL bytes survive when the argument is an sv literal. A plain
// char pointer would end at the first NUL.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

using namespace std::string_view_literals;

// The first bytes of real files of each kind.
TEST(Mime, RealSignatures) {
  struct Case {
    std::string_view head;
    const char* mime;
  };
  // The tar mark sits at offset 257, far behind the other signatures, so the sample is a whole
  // 512-byte block. The literal is split because "\000" would be read as a single octal escape.
  std::string tar(512, '\0');
  tar.replace(257, 8, "ustar\0" "00"sv);
  // A ZIP local header has 30 bytes before the entry name: 10 here, 16 zeros, then two 2-byte
  // lengths. The stated name length must match the name appended.
  std::string zip_entry("PK\x03\x04\x14\x00\x00\x00\x08\x00"sv);
  zip_entry += std::string(16, '\0');                   // time, crc, sizes
  zip_entry += "\x0B\x00\x00\x00"sv;                    // name length 11, no extra
  zip_entry += "hello/a.txt";
  // The container signature is the same as for a plain archive; the entry name, 17 (0x11) bytes
  // long, is what differs in kind.
  std::string docx("PK\x03\x04\x14\x00\x00\x00\x08\x00"sv);
  docx += std::string(16, '\0');
  docx += "\x11\x00\x00\x00"sv;
  docx += "word/document.xml";
  // Method 0 means stored, so the entry's content follows its 8-byte name in clear and can be
  // compared directly.
  std::string epub("PK\x03\x04\x0A\x00\x00\x00\x00\x00"sv);
  epub += std::string(16, '\0');
  epub += "\x08\x00\x00\x00"sv;
  epub += "mimetypeapplication/epub+zip";
  // The rows hold views, so the strings built above must outlive the table. Literals such as
  // "\x1C" "ftyp" are split because a hex escape would otherwise swallow the following f.
  const Case cases[] = {
      {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"sv, "image/png"},
      {"GIF89a\x01\x00\x01\x00"sv, "image/gif"},
      {"GIF87a\x01\x00\x01\x00"sv, "image/gif"},
      {"\xFF\xD8\xFF\xE0\0\x10JFIF"sv, "image/jpeg"},
      {"RIFF\x24\0\0\0WEBPVP8 "sv, "image/webp"},
      {"\0\0\1\0\1\0\x10\x10"sv, "image/vnd.microsoft.icon"},
      {"BM\x36\0\0\0\0\0\0\0\x36\0\0\0"sv, "image/bmp"},
      {"\0\0\0\x1C" "ftypavif\0\0\0\0"sv, "image/avif"},
      {"%PDF-1.7\n%\xE2\xE3\xCF\xD3"sv, "application/pdf"},
      {zip_entry, "application/zip"},
      {docx, "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {epub, "application/epub+zip"},
      {"\x1F\x8B\x08\0\0\0\0\0"sv, "application/gzip"},
      {tar, "application/x-tar"},
      {"wOF2\0\1\0\0"sv, "font/woff2"},
      {"wOFF\0\1\0\0"sv, "font/woff"},
      {"\0\1\0\0\0\x0E\0\x80"sv, "font/ttf"},
      {"OTTO\0\x0B\0\x80"sv, "font/otf"},
      {"\0\0\0\x20" "ftypisom\0\0\2\0"sv, "video/mp4"},
      {"\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm"sv, "video/webm"},
      {"ID3\x04\0\0\0\0\0\0"sv, "audio/mpeg"},
      {"OggS\0\2\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0OpusHead"sv, "audio/opus"},
      {"fLaC\0\0\0\x22"sv, "audio/x-flac"},
      {"\0asm\1\0\0\0"sv, "application/wasm"},
      {"\x7F" "ELF\2\1\1"sv, "application/x-executable"},
      {"<?xml version=\"1.0\"?><a/>"sv, "text/xml"},
  };
  for (const auto& c : cases) {
    auto found = mime_from_signature(bytes(c.head));
    ASSERT_TRUE(found.has_value()) << c.mime;
    EXPECT_EQ(*found, c.mime);
  }
}

TEST(Mime, TheHtmlRule) {
  // Leading white space, form feed included, is skipped, and letter case in the tag does not
  // matter.
  const char* html[] = {
      "<!DOCTYPE html>\n<html>", "<!doctype HTML ", "  \t\r\n<html lang=\"x\">", "<HEAD>", "<script>x</script>",
      "<iframe src=a>", "<h1>T</h1>", "<div>", "<font >", "<table>", "<a href=x>", "<style>", "<title>",
      "<b>bold", "<body>", "<br>", "<p>", "<!-- c -->", "\x0C<p>",
  };
  for (const char* text : html) {
    auto found = mime_from_signature(bytes(text));
    ASSERT_TRUE(found.has_value()) << text;
    EXPECT_EQ(*found, "text/html") << text;
  }
  // The tag must end with a space or ">": these only begin like HTML.
  const char* not_html[] = {"<abbr>", "<html", "<!--x", "<bdi>", "<pre>", "<h2>", "x <p>", "<!DOCTYPE svg>", ""};
  // Other rows fail for different reasons: "<pre>" and "<h2>" are complete tags the rule does not
  // list, "x <p>" starts with text, and the empty input has nothing to match.
  for (const char* text : not_html) {
    EXPECT_FALSE(mime_from_signature(bytes(text)).has_value()) << text;
  }
}

TEST(Mime, TheExtensionTable) {
  const std::pair<const char*, const char*> table[] = {
      {"a.bin", "application/octet-stream"}, {"a.css", "text/css"},       {"a.less", "text/css"},
      {"a.sass", "text/css"},               {"a.styl", "text/css"},       {"a.csv", "text/csv"},
      {"a.html", "text/html"},              {"a.ico", "image/vnd.microsoft.icon"},
      {"a.js", "text/javascript"},          {"a.mjs", "text/javascript"}, {"a.json", "application/json"},
      {"a.jsonld", "application/ld+json"},  {"a.mp4", "video/mp4"},       {"a.rtf", "application/rtf"},
      {"a.svg", "image/svg+xml"},           {"a.txt", "text/plain"},      {"a.png", "text/html"},
      {"a.JS", "text/html"},  // case-sensitive
      {"js", "text/javascript"},            // no dot: the whole name is the extension
      {"dir.d/file", "text/html"},          {"a.tar.css", "text/css"},
  };
  // The text after the last dot decides, so "a.tar.css" is CSS. An unlisted extension, such as
  // png, gives text/html.
  for (const auto& [name, mime] : table) EXPECT_EQ(mime_from_extension(name), mime) << name;
}

TEST(Mime, TheAssetChoice) {
  const auto html = bytes("<!DOCTYPE html><html></html>");
  // Recognised content outranks the name, except that an .svg name stays SVG even over HTML
  // content. Without a signature the extension decides, also for empty content.
  EXPECT_EQ(mime_for_asset(html, "x.js"), "text/html");
  EXPECT_EQ(mime_for_asset(html, "x.svg"), "image/svg+xml");
  EXPECT_EQ(mime_for_asset(bytes("\x89PNG\r\n\x1A\n"), "picture.txt"), "image/png");
  EXPECT_EQ(mime_for_asset(bytes("body { color: red }"), "site.css"), "text/css");
  EXPECT_EQ(mime_for_asset(bytes("plain words"), "notes"), "text/html");
  EXPECT_EQ(mime_for_asset({}, "empty.json"), "application/json");
}

}  // namespace
}  // namespace ordavin::host
