/*
 * Writes a value as JSON text by walking it recursively and appending to one output string that
 * all levels share. Strings and object keys take the same path, which copies plain stretches whole
 * and stops only for bytes that need an escape or a UTF-8 check. An ill-formed string makes every
 * level return false, and the partly written text is then discarded.
 */
#include "bridge/json_writer.hpp"

#include <charconv>
#include <string_view>

#include "bridge/json_scan.hpp"
#include "support/text.hpp"

namespace ordavin::bridge {
namespace {

using json = nlohmann::json;

// Appends the JSON string literal of `text`; false when it is not well-formed UTF-8.
bool append_string(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t copied = 0;  // text[copied, i) is plain and not written yet
  std::size_t i = 0;
  while (i < size) {
    i = static_cast<std::size_t>(plain_json_run_end(data + i, data + size) - data);
    if (i == size) break;
    const auto c = static_cast<unsigned char>(data[i]);
    if (c >= 0x80) {
      const Utf8Step step = decode_utf8(text.substr(i));
      if (!step.code_point) return false;
      // A valid multi-byte sequence is only stepped over. copied stays where it is, so the
      // sequence is written later together with the plain text around it.
      i += step.length;
      continue;
    }
    // Everything pending must go out before the escape, or the order of the text would change.
    out.append(data + copied, i - copied);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escape, sizeof escape);
      }
    }
    // The escaped byte must not be copied as well, so the next run starts behind it. For `a"b`, i
    // is 1 here and copied becomes 2, which leaves the b for the final append.
    copied = ++i;
  }
  out.append(data + copied, size - copied);
  out.push_back('"');
  return true;
}

template <typename Integer>
void append_integer(std::string& out, Integer value) {
  // The longest 64-bit integers take 20 characters, sign included, so to_chars cannot run out of
  // room.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// On false, out keeps whatever was appended before the bad string.
bool append_value(std::string& out, const json& value) {
  switch (value.type()) {
    case json::value_t::null: out += "null"; return true;
    case json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return true;
    case json::value_t::number_integer: append_integer(out, value.get<json::number_integer_t>()); return true;
    case json::value_t::number_unsigned: append_integer(out, value.get<json::number_unsigned_t>()); return true;
    case json::value_t::string: return append_string(out, value.get_ref<const json::string_t&>());
    case json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const json& item : value.get_ref<const json::array_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        if (!append_value(out, item)) return false;
      }
      out.push_back(']');
      return true;
    }
    case json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, item] : value.get_ref<const json::object_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        if (!append_string(out, key)) return false;
        out.push_back(':');
        if (!append_value(out, item)) return false;
      }
      out.push_back('}');
      return true;
    }
    case json::value_t::number_float:
    case json::value_t::binary:
    case json::value_t::discarded:
      // Spelt by the general serialiser itself (shortest round-trip form, "null" for what is
      // not finite; the binary object form), so that both writers give the same text.
      out += value.dump();
      return true;
  }
  // Each kind listed above has returned already; this line serves only a type value outside them.
  return false;
}

}  // namespace

std::optional<std::string> write_json_fast(const json& value) {
  std::string out;
  if (!append_value(out, value)) return std::nullopt;
  return out;
}

}  // namespace ordavin::bridge
