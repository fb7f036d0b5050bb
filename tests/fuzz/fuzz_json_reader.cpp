// The one-pass JSON reader against the general parser: whatever text it reads, the general
// parser reads too, to a value of the same kinds and contents.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/json_reader.hpp"
#include "bridge/page_json.hpp"

namespace {

bool same(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.type() != b.type() || a.size() != b.size()) return false;
  if (a.is_object()) {
    for (auto it = a.begin(); it != a.end(); ++it) {
      if (!b.contains(it.key()) || !same(it.value(), b.at(it.key()))) return false;
    }
    return true;
  }
  if (a.is_array()) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = ordavin::bridge::read_json_fast(text, ordavin::bridge::kMaxPageJsonDepth);
  if (!read) return 0;
  const auto general = nlohmann::json::parse(text, nullptr, false);
  if (general.is_discarded() || !same(*read, general)) std::abort();
  return 0;
}
