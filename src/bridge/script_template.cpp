/*
 * Fills a script or HTML template in a single left-to-right scan. The raw and value setters only
 * record what each placeholder stands for, and render serialises the values, walks the template,
 * and then checks that everything given was used. Rendering changes no member, so one template can
 * be rendered repeatedly. The template text is held as a view and must outlive the object.
 */
#include "bridge/script_template.hpp"

#include <set>

#include "bridge/js_value.hpp"

namespace ordavin::bridge {

namespace {

constexpr std::string_view kRawPrefix = "__RAW_";
constexpr std::string_view kValuePrefix = "__VALUE_";

bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// The name that starts at `begin` and ends before the next "__"; npos when there is none.
std::size_t name_end(std::string_view text, std::size_t begin) {
  std::size_t i = begin;
  while (i < text.size() && is_name_char(text[i])) {
    // The first double underscore ends the name, so a name may hold single underscores but not a
    // double one: "a_b__" yields "a_b". An empty name is reported as malformed.
    if (text.compare(i, 2, "__") == 0) return i > begin ? i : std::string_view::npos;
    ++i;
  }
  return std::string_view::npos;
}

// "<" only ever stands inside a string of the JSON text, so in the literal it can be the escape
// that means the same character: no "</script" or "<!--" can then end or bend a script element.
std::string script_element_safe(std::string expression) {
  std::string out;
  out.reserve(expression.size());
  for (char c : expression) {
    if (c == '<') {
      out += "\\u003c";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

ScriptTemplate& ScriptTemplate::raw(std::string name, std::string text) {
  // Giving the same name twice keeps the later text. Raw texts and values live in separate maps,
  // so one name may serve both kinds.
  raw_[std::move(name)] = std::move(text);
  return *this;
}

ScriptTemplate& ScriptTemplate::value(std::string name, nlohmann::json value) {
  values_[std::move(name)] = std::move(value);
  return *this;
}

Result<std::string> ScriptTemplate::render() const {
  std::map<std::string, std::string, std::less<>> expressions;
  // Each value is serialised once, however often its placeholder occurs. A value that cannot be
  // serialised fails the render before the template is looked at.
  for (const auto& [name, value] : values_) {
    auto json = to_json_text(value);
    if (!json) return Error{"cannot serialise the script value " + name + ": " + json.message()};
    expressions[name] = html_ ? script_element_safe(json_parse_expression(*json)) : json_parse_expression(*json);
  }

  std::set<std::string, std::less<>> used_raw, used_values;
  std::string out;
  out.reserve(text_.size() + 256);
  std::size_t pos = 0;
  while (pos < text_.size()) {
    const std::size_t next = text_.find("__", pos);
    if (next == std::string_view::npos) break;
    const bool is_raw = text_.compare(next, kRawPrefix.size(), kRawPrefix) == 0;
    const bool is_value = !is_raw && text_.compare(next, kValuePrefix.size(), kValuePrefix) == 0;
    if (!is_raw && !is_value) {
      // A double underscore that begins neither prefix is ordinary script text, so it is copied
      // and the scan resumes after it.
      out.append(text_.substr(pos, next + 2 - pos));
      pos = next + 2;
      continue;
    }
    const std::size_t name_begin = next + (is_raw ? kRawPrefix.size() : kValuePrefix.size());
    const std::size_t end = name_end(text_, name_begin);
    if (end == std::string_view::npos) return Error{"malformed script placeholder at offset " + std::to_string(next)};
    const std::string_view name = text_.substr(name_begin, end - name_begin);
    out.append(text_.substr(pos, next - pos));
    if (is_raw) {
      auto it = raw_.find(name);
      if (it == raw_.end()) return Error{"script placeholder __RAW_" + std::string(name) + "__ has no text"};
      out += it->second;
      used_raw.insert(it->first);
    } else {
      auto it = expressions.find(name);
      if (it == expressions.end()) return Error{"script placeholder __VALUE_" + std::string(name) + "__ has no value"};
      out += it->second;
      used_values.insert(it->first);
    }
    pos = end + 2;
  }
  // Copies what follows the last placeholder, or the whole template when it has none.
  out.append(text_.substr(pos));

  for (const auto& [name, text] : raw_) {
    if (!used_raw.contains(name)) return Error{"script template has no placeholder __RAW_" + name + "__"};
  }
  for (const auto& [name, value] : values_) {
    if (!used_values.contains(name)) return Error{"script template has no placeholder __VALUE_" + name + "__"};
  }
  return out;
}

}  // namespace ordavin::bridge
