/*
 * Looks up embedded frontend files by key and unpacks them from Brotli on request. The table holds
 * only compressed bytes: get finds the entry and decodes it afresh on each call, keeping no
 * unpacked copy.
 */
#include "manifest/asset_table.hpp"

#include <array>

#include <brotli/decode.h>

namespace ordavin::manifest {

namespace data {
extern const std::span<const std::uint8_t> kIndexHtmlBrotli;
}

AssetTable AssetTable::embedded() {
  // The frontend folder holds one document, the connecting page.
  static const std::array<Asset, 1> kAssets{{{"/index.html", data::kIndexHtmlBrotli}}};
  return AssetTable(kAssets);
}

const Asset* AssetTable::find(std::string_view key) const {
  // Keys match exactly, leading slash included: "index.html" finds nothing.
  for (const Asset& asset : assets_) {
    if (asset.key == key) return &asset;
  }
  return nullptr;
}

// The two layers keep the outcomes apart: nullopt means no such key, an Error inside means its
// data did not decode.
std::optional<Result<std::vector<std::uint8_t>>> AssetTable::get(std::string_view key) const {
  const Asset* asset = find(key);
  if (asset == nullptr) return std::nullopt;
  return brotli_decode(asset->brotli);
}

Result<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return Error{"brotli: out of memory"};
  std::vector<std::uint8_t> out;
  const std::uint8_t* next_in = stream.data();
  std::size_t avail_in = stream.size();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    // With no output space offered, the decoder keeps the data in its own buffer, and
    // BrotliDecoderTakeOutput hands it over.
    std::size_t avail_out = 0;
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, nullptr, nullptr);
    std::size_t size = 0;
    const std::uint8_t* chunk = BrotliDecoderTakeOutput(state, &size);
    // Copied at once, since the chunk stays valid only until the decoder is next used.
    out.insert(out.end(), chunk, chunk + size);
  }
  std::string failure;
  if (result == BROTLI_DECODER_RESULT_ERROR) {
    failure = std::string("brotli: ") + BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state));
  } else if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
    failure = "brotli: truncated stream";
  } else if (avail_in != 0) {
    failure = "brotli: trailing bytes after the stream";
  }
  // The failure text is built before this, as the error code is read from the state.
  BrotliDecoderDestroyInstance(state);
  if (!failure.empty()) return Error{failure};
  return out;
}

}  // namespace ordavin::manifest
