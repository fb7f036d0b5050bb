#pragma once
// The embedded asset table: keys such as "/index.html" mapped to Brotli-compressed bytes,
// decompressed on every look-up.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace ordavin::manifest {

struct Asset {
  std::string_view key;
  std::span<const std::uint8_t> brotli;
};

class AssetTable {
 public:
  explicit AssetTable(std::span<const Asset> assets) : assets_(assets) {}
  // The table compiled into the program.
  static AssetTable embedded();

  // The stored entry for an exact key, if any.
  [[nodiscard]] const Asset* find(std::string_view key) const;
  // The decoded bytes of an exact key; nullopt when there is no such key.
  [[nodiscard]] std::optional<Result<std::vector<std::uint8_t>>> get(std::string_view key) const;
  [[nodiscard]] std::span<const Asset> entries() const { return assets_; }

 private:
  std::span<const Asset> assets_;
};

// Decodes one complete Brotli stream (RFC 7932).
Result<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream);

}  // namespace ordavin::manifest
