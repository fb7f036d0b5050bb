#include "bridge/page_json.hpp"

#include <string>

#include "bridge/json_reader.hpp"

namespace ordavin::bridge {

namespace {

// The offset of the first bracket that opens one level too many, outside strings; npos if none.
// Invalid text is left for the parser to report.
std::size_t too_deep_at(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > max_depth) return i;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return std::string_view::npos;
}

}  // namespace

Result<nlohmann::json> parse_page_json(std::string_view text, std::size_t max_depth) {
  // The common case in one pass; anything else (errors included) from the general parser.
  if (auto read = read_json_fast(text, max_depth)) return std::move(*read);
  if (const std::size_t at = too_deep_at(text, max_depth); at != std::string_view::npos) {
    return Error{"JSON nested deeper than " + std::to_string(max_depth) + " levels at byte " + std::to_string(at)};
  }
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return Error{e.what()};
  }
}

}  // namespace ordavin::bridge
