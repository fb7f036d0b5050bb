/*
 * Splits, cleans and combines paths purely as text for either platform. Most operations first
 * separate the root from the rest with split_root, work on the rest, and put the root back in
 * front. Keeping the root apart is what stops ".." from climbing out of an absolute path and keeps
 * a drive or share name from being treated as an ordinary segment.
 */
#include "commands/path_strings.hpp"

namespace ordavin::commands {

namespace paths {

namespace {

// On Linux a backslash is an ordinary file name character, so it must not split a segment.
bool is_sep(Platform os, char c) { return c == '/' || (os == Platform::Windows && c == '\\'); }
char sep_char(Platform os) { return os == Platform::Windows ? '\\' : '/'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A path split into its root ("/", "C:\", "C:", "\\server\share\", "\") and the rest.
struct Split {
  std::string root;
  bool absolute = false;
  // A view into the string given to split_root, so that string must outlive the Split. It does not
  // start with a separator.
  std::string_view rest;
};

// Finds the root, rewrites it with the platform's own separator and skips the separators after it.
// `absolute` is false for a drive without a separator: "C:a" has root "C:", while "C:\a" has root
// "C:\".
Split split_root(Platform os, std::string_view p) {
  Split s;
  if (os == Platform::Linux) {
    if (!p.empty() && p[0] == '/') {
      s.root = "/";
      s.absolute = true;
      std::size_t i = 0;
      while (i < p.size() && p[i] == '/') ++i;
      s.rest = p.substr(i);
    } else {
      s.rest = p;
    }
    return s;
  }
  std::size_t i = 0;
  if (p.size() >= 2 && is_sep(os, p[0]) && is_sep(os, p[1])) {
    // \\server\share
    std::size_t j = 2;
    const std::size_t server_begin = j;
    while (j < p.size() && !is_sep(os, p[j])) ++j;
    // For "\\srv\pub\a" the server is "srv", the share is "pub", the root becomes "\\srv\pub\" and
    // the rest is "a".
    const std::string_view server = p.substr(server_begin, j - server_begin);
    while (j < p.size() && is_sep(os, p[j])) ++j;
    const std::size_t share_begin = j;
    while (j < p.size() && !is_sep(os, p[j])) ++j;
    const std::string_view share = p.substr(share_begin, j - share_begin);
    if (!server.empty() && !share.empty()) {
      s.root = "\\\\" + std::string(server) + "\\" + std::string(share) + "\\";
      s.absolute = true;
      i = j;
    } else {
      // Without both a server and a share this is just a rooted path: "\\srv" gets root "\" and
      // rest "srv".
      s.root = "\\";
      s.absolute = true;
      i = 1;
    }
  } else if (p.size() >= 2 && is_letter(p[0]) && p[1] == ':') {
    s.root = std::string(p.substr(0, 2));
    i = 2;
    if (i < p.size() && is_sep(os, p[i])) {
      s.root += '\\';
      s.absolute = true;
    }
  } else if (!p.empty() && is_sep(os, p[0])) {
    s.root = "\\";
    s.absolute = true;
  }
  while (i < p.size() && is_sep(os, p[i])) ++i;
  s.rest = p.substr(i);
  return s;
}

// Drops empty and "." segments and lets ".." remove the segment before it. A ".." with nothing to
// remove is kept only if allow_above_root is set: "a/../../b" gives "..", "b" for a relative path
// and just "b" under a root.
std::vector<std::string> normalize_segments(Platform os, std::string_view rest, bool allow_above_root) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i <= rest.size()) {
    std::size_t j = i;
    while (j < rest.size() && !is_sep(os, rest[j])) ++j;
    const std::string_view seg = rest.substr(i, j - i);
    if (seg.empty() || seg == ".") {
    } else if (seg == "..") {
      // A kept ".." must not be cancelled by the next one, or "../.." would collapse to nothing.
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
      } else if (allow_above_root) {
        out.emplace_back("..");
      }
    } else {
      out.emplace_back(seg);
    }
    i = j + 1;
  }
  return out;
}

std::string joined(Platform os, const std::vector<std::string>& segments) {
  std::string out;
  for (const auto& s : segments) {
    if (!out.empty()) out += sep_char(os);
    out += s;
  }
  return out;
}

std::string_view trim_trailing_seps(Platform os, std::string_view s) {
  while (!s.empty() && is_sep(os, s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

bool is_absolute(Platform os, std::string_view path) { return split_root(os, path).absolute; }

std::string normalize(Platform os, std::string_view path) {
  if (path.empty()) return ".";
  const Split s = split_root(os, path);
  // Remembered here because splitting into segments loses it; normalize keeps a final separator,
  // so "a//b/" becomes "a/b/".
  const bool trailing = is_sep(os, path.back());
  std::string body = joined(os, normalize_segments(os, s.rest, !s.absolute));
  if (body.empty()) {
    if (s.absolute) return s.root;
    // "C:" alone means the current folder of that drive, and the added "." keeps that meaning
    // explicit.
    if (!s.root.empty()) return s.root + ".";
    return trailing ? std::string(".") + sep_char(os) : ".";
  }
  if (trailing) body += sep_char(os);
  return s.root + body;
}

// Glues the non-empty parts together before normalizing, so a later absolute part does not start
// over: "/a" and "/b" give "/a/b".
std::string join(Platform os, const std::vector<std::string>& parts) {
  std::string all;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!all.empty()) all += sep_char(os);
    all += p;
  }
  if (all.empty()) return ".";
  return normalize(os, all);
}

// Walks the parts from the right and stops at the first absolute one, as anything to its left
// cannot matter: "/a", "/b", "c" gives "/b/c". The working directory is put in front only if no
// part was absolute. A trailing separator is dropped, unlike in normalize.
std::string resolve(Platform os, const std::vector<std::string>& parts, std::string_view cwd) {
  std::string path;
  bool absolute = false;
  for (auto it = parts.rbegin(); it != parts.rend() && !absolute; ++it) {
    if (it->empty()) continue;
    path = path.empty() ? *it : *it + sep_char(os) + path;
    absolute = is_absolute(os, *it);
  }
  if (!absolute) path = path.empty() ? std::string(cwd) : std::string(cwd) + sep_char(os) + path;
  const Split s = split_root(os, path);
  std::string body = joined(os, normalize_segments(os, s.rest, !s.absolute));
  if (body.empty()) return s.root.empty() ? "." : s.root;
  return s.root + body;
}

std::string dirname(Platform os, std::string_view path) {
  if (path.empty()) return ".";
  const Split s = split_root(os, path);
  const std::string_view rest = trim_trailing_seps(os, s.rest);
  std::size_t last = std::string_view::npos;
  // Decrementing inside the condition lets the unsigned index reach 0 without wrapping, and an
  // empty rest skips the loop.
  for (std::size_t i = rest.size(); i-- > 0;) {
    if (is_sep(os, rest[i])) {
      last = i;
      break;
    }
  }
  if (last == std::string_view::npos) return s.root.empty() ? "." : s.root;
  // Repeated separators leave some behind: "a//b" is cut at the second one, and trimming turns
  // "a/" into "a".
  const std::string_view parent = trim_trailing_seps(os, rest.substr(0, last));
  return s.root + std::string(parent);
}

std::string basename(Platform os, std::string_view path, std::string_view ext) {
  const Split s = split_root(os, path);
  const std::string_view rest = trim_trailing_seps(os, s.rest);
  std::size_t begin = 0;
  for (std::size_t i = rest.size(); i-- > 0;) {
    if (is_sep(os, rest[i])) {
      begin = i + 1;
      break;
    }
  }
  std::string_view base = rest.substr(begin);
  // The name must be strictly longer than the suffix, so ".txt" with suffix ".txt" stays whole
  // instead of becoming empty.
  if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext)) base.remove_suffix(ext.size());
  return std::string(base);
}

Result<std::string> extname(Platform os, std::string_view path) {
  const std::string base = basename(os, path);
  const std::size_t dot = base.rfind('.');
  // Rejects names without a dot, names whose last dot comes first, like ".profile", and names
  // ending in a dot. "a.tar.gz" yields "gz".
  if (dot == std::string::npos || dot == 0 || dot + 1 == base.size()) {
    return Error{"Couldn't get the extension of the file"};
  }
  return base.substr(dot + 1);
}

}  // namespace paths

}  // namespace ordavin::commands
