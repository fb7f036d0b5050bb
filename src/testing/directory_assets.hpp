#pragma once
// The test tool's asset source (--assets): the local origin answers from a folder instead of the
// embedded table, through the same look-up.
#include <filesystem>

#include "host/local_origin.hpp"

namespace ordavin::host {

// A folder's files (the test tool's --assets). Keys never leave the folder: a key with a ".."
// component does not exist, and neither do folders.
class DirectoryAssets final : public AssetSource {
 public:
  explicit DirectoryAssets(std::filesystem::path root) : root_(std::move(root)) {}
  [[nodiscard]] std::optional<Result<std::vector<std::uint8_t>>> get(std::string_view key) const override;

 private:
  std::filesystem::path root_;
};

}  // namespace ordavin::host
