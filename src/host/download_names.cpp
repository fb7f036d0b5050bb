#include "host/download_names.hpp"

#include "support/text.hpp"

namespace ordavin::host {
namespace {

constexpr std::size_t kMaxExtensionBytes = 16;

// Where the extension begins (at its dot), or npos. ".tar.gz" and its kin count as one
// extension, so that a numbered alternative stays an archive of the same kind.
std::size_t extension_start(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::string_view::npos;
  std::string_view extension = name.substr(dot);
  if (extension.size() > kMaxExtensionBytes || extension.find(' ') != std::string_view::npos) {
    return std::string_view::npos;  // "Minutes 12.03 final": a dot, but no extension
  }
  std::string_view stem = name.substr(0, dot);
  if (stem.size() > 4 && ascii_lowercase(stem.substr(stem.size() - 4)) == ".tar") return dot - 4;
  return dot;
}

// At most `bytes` bytes of valid UTF-8 text, never ending inside a sequence.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

void trim_trailing_spaces_and_dots(std::string& text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
}

}  // namespace

std::string download_file_name(std::string_view suggested) {
  std::string name = utf8_lossy(suggested);
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\') c = '_';
  }
  const std::size_t begin = name.find_first_not_of(" .");
  if (begin == std::string::npos) return "download";
  name.erase(0, begin);
  trim_trailing_spaces_and_dots(name);
  if (name.size() <= kMaxDownloadNameBytes) return name;

  const std::size_t ext = extension_start(name);
  const std::string extension = ext == std::string::npos ? std::string() : name.substr(ext);
  std::string stem(utf8_prefix(std::string_view(name).substr(0, ext), kMaxDownloadNameBytes - extension.size()));
  trim_trailing_spaces_and_dots(stem);
  return (stem.empty() ? std::string("download") : stem) + extension;
}

std::string numbered_file_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const std::size_t ext = extension_start(name);
  const std::string_view stem = name.substr(0, ext);
  const std::string_view extension = ext == std::string_view::npos ? std::string_view() : name.substr(ext);
  return std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
}

}  // namespace ordavin::host
