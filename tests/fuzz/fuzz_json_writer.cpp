// The answer writer against the general serialiser: for a value read from the input, and for the
// input's bytes as one string (well-formed UTF-8 or not), both give the same text, or the writer
// gives nothing exactly when the serialiser fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/json_writer.hpp"

namespace {

void check(const nlohmann::json& value) {
  const auto written = ordavin::bridge::write_json_fast(value);
  std::string dumped;
  bool failed = false;
  try {
    dumped = value.dump();
  } catch (const nlohmann::json::exception&) {
    failed = true;
  }
  if (written.has_value() == failed || (written && *written != dumped)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  check(nlohmann::json(text));
  const auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_discarded()) check(parsed);
  return 0;
}
