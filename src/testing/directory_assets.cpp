/*
 * Looks up an asset key as a file below a root directory and returns its bytes, nullopt when the
 * key names no regular file, or an error when the file cannot be read.
 */
#include "testing/directory_assets.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

namespace ordavin::host {

std::optional<Result<std::vector<std::uint8_t>>> DirectoryAssets::get(std::string_view key) const {
  if (key.find('\0') != std::string_view::npos) return std::nullopt;  // no file name holds one
  std::filesystem::path path = root_;
  std::string component;
  auto push = [&]() -> bool {
    if (component == "..") return false;
    // Skipping empty parts keeps "/a//b" relative to the root.
    if (!component.empty() && component != ".") path /= component;
    component.clear();
    return true;
  };
  for (char c : key) {
    // Both separators split on every platform, so "a\..\b" is refused like "a/../b".
    if (c == '/' || c == '\\') {
      if (!push()) return std::nullopt;
    } else {
      component += c;
    }
  }
  if (!push()) return std::nullopt;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return Result<std::vector<std::uint8_t>>(Error{"cannot read " + path.string()});
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Result<std::vector<std::uint8_t>>(Error{"cannot read " + path.string()});
  return Result<std::vector<std::uint8_t>>(std::move(bytes));
}

}  // namespace ordavin::host
