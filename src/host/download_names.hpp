#pragma once
// Names of downloaded files: what the name a page or server suggests becomes on disk, and the
// numbered alternatives a download takes when a name is taken ("report.pdf", "report (1).pdf").
#include <string>
#include <string_view>

namespace ordavin::host {

// The longest name download_file_name gives, in bytes: a numbered alternative and the partial
// file's suffix still fit within the 255 bytes a file name may have.
inline constexpr std::size_t kMaxDownloadNameBytes = 200;

// A name that is one plain file name: valid UTF-8 (ill-formed bytes become U+FFFD), no path
// separators or control characters (each becomes "_"), no leading dots (a download never
// becomes a hidden file), no leading or trailing spaces and no trailing dots, not longer than
// kMaxDownloadNameBytes (the stem is shortened, the extension kept), and never empty
// ("download").
std::string download_file_name(std::string_view suggested);

// The n-th alternative of a name: n == 0 is the name itself, otherwise " (n)" goes before the
// extension: "report (2).pdf", "archive (1).tar.gz", "README (1)".
std::string numbered_file_name(std::string_view name, unsigned n);

}  // namespace ordavin::host
