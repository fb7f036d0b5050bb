/*
 * Pins down how a suggested download name becomes one plain file name of limited length, and how
 * numbered alternatives are spelled. download_file_name cleans and shortens the suggestion;
 * numbered_file_name then inserts a counter into the result, and the length test chains the two in
 * that order.
 */
#include "host/download_names.hpp"

#include <gtest/gtest.h>

#include "support/text.hpp"

namespace ordavin::host {
namespace {

TEST(DownloadNames, SuggestedNamesBecomeOnePlainFileName) {
  struct Row {
    std::string_view suggested;
    std::string_view expected;
  };
  // Slashes, backslashes and control bytes turn into underscores, while dots and spaces at either
  // end are dropped: the first two dots of "../../etc/passwd" go, and each slash left becomes "_".
  // If nothing remains, the name is "download".
  const Row rows[] = {
      {"report.pdf", "report.pdf"},
      {"Résumé 2024.odt", "Résumé 2024.odt"},
      {"../../etc/passwd", "_.._etc_passwd"},
      {"a/b\\c.txt", "a_b_c.txt"},
      {std::string_view("nul\0byte.txt", 12), "nul_byte.txt"},
      {"tab\there\x7f.txt", "tab_here_.txt"},
      {".bashrc", "bashrc"},
      {"  spaced name.txt  ", "spaced name.txt"},
      {"trailing dots...", "trailing dots"},
      {"", "download"},
      {".", "download"},
      {"..", "download"},
      {" . . ", "download"},
      {"bad\xff\xfe.bin", "bad\xef\xbf\xbd\xef\xbf\xbd.bin"},
  };
  for (const auto& row : rows) EXPECT_EQ(download_file_name(row.suggested), row.expected) << row.suggested;
}

TEST(DownloadNames, LongNamesAreCutInTheStemOnACharacterBoundary) {
  const std::string stem(300, 'x');
  std::string cut = download_file_name(stem + ".pdf");
  EXPECT_EQ(cut.size(), kMaxDownloadNameBytes);
  EXPECT_TRUE(cut.ends_with("x.pdf"));

  // Two-byte characters: the cut never splits one.
  std::string accents;
  for (int i = 0; i < 150; ++i) accents += "é";
  cut = download_file_name(accents + ".tar.gz");
  // ".tar.gz" takes seven bytes, so the room left for two-byte characters may be odd and the
  // result one byte short of the limit.
  EXPECT_LE(cut.size(), kMaxDownloadNameBytes);
  EXPECT_TRUE(cut.ends_with("é.tar.gz")) << cut;
  EXPECT_TRUE(is_valid_utf8(cut));

  // Without an extension, and with a space before the cut.
  EXPECT_EQ(download_file_name(std::string(199, 'y') + " zzzz"), std::string(199, 'y'));
  // A numbered alternative with a partial suffix still fits a file name.
  EXPECT_LE(numbered_file_name(download_file_name(stem + ".pdf"), 99999).size() + 16, 255u);
}

TEST(DownloadNames, AlternativesAreNumberedBeforeTheExtension) {
  struct Row {
    std::string_view name;
    unsigned n;
    std::string_view expected;
  };
  // Zero leaves the name alone. A tail with a space in it, or a very long one, is not taken for an
  // extension, so the number goes last.
  const Row rows[] = {
      {"report.pdf", 0, "report.pdf"},
      {"report.pdf", 1, "report (1).pdf"},
      {"report (1).pdf", 1, "report (1) (1).pdf"},
      {"archive.tar.gz", 2, "archive (2).tar.gz"},
      {"archive.TAR.XZ", 1, "archive (1).TAR.XZ"},
      {"README", 3, "README (3)"},
      {"Minutes 12.03 final", 1, "Minutes 12.03 final (1)"},
      {"data.averyveryverylongextension", 1, "data.averyveryverylongextension (1)"},
      {"photo.jpeg", 12, "photo (12).jpeg"},
  };
  for (const auto& row : rows) EXPECT_EQ(numbered_file_name(row.name, row.n), row.expected) << row.name;
}

}  // namespace
}  // namespace ordavin::host
