#include "manifest/window_record.hpp"

#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "support/text.hpp"

namespace ordavin::manifest {
namespace {

using json = nlohmann::json;

// "invalid type: string \"x\", expected a boolean": the value that was given and what the key
// needed, so a page author can see both.
Error type_error(const json& value, std::string_view expected) {
  std::string given;
  switch (value.type()) {
    case json::value_t::null: given = "null"; break;
    case json::value_t::boolean: given = std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`"; break;
    // dump() keeps the quotes, so the message tells `string "5"` from `number 5`.
    case json::value_t::string: given = "string " + value.dump(); break;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: given = "number " + value.dump(); break;
    case json::value_t::array: given = "sequence"; break;
    case json::value_t::object: given = "map"; break;
    default: given = "value"; break;
  }
  return Error{"invalid type: " + given + ", expected " + std::string(expected)};
}

// Nothing is converted between JSON types. A null for a member that is not optional also ends in
// the type error: `center: null` gives "invalid type: null, expected a boolean".
Status read(const json& v, bool& out) {
  if (!v.is_boolean()) return type_error(v, "a boolean");
  out = v.get<bool>();
  return {};
}
Status read(const json& v, double& out) {
  // is_number() holds for integers too, so 800 and 800.5 are both accepted.
  if (!v.is_number()) return type_error(v, "f64");
  out = v.get<double>();
  return {};
}
Status read(const json& v, std::string& out) {
  if (!v.is_string()) return type_error(v, "a string");
  out = v.get<std::string>();
  return {};
}
Status read(const json& v, Position& out) {
  // Both keys are tested first because operator[] on a const JSON object must not be used with a
  // missing key.
  if (!v.is_object() || !v.contains("x") || !v.contains("y")) return type_error(v, "a position with `x` and `y`");
  if (Status s = read(v["x"], out.x); !s) return s;
  return read(v["y"], out.y);
}
Status read(const json& v, Margin& out) {
  if (!v.is_object() || !v.contains("width") || !v.contains("height")) {
    return type_error(v, "a margin with `width` and `height`");
  }
  if (Status s = read(v["width"], out.width); !s) return s;
  return read(v["height"], out.height);
}
Status read(const json& v, PreventOverflow& out) {
  if (v.is_boolean()) {
    out = v.get<bool>();
    return {};
  }
  Margin margin;
  if (!v.is_object()) return type_error(v, "a boolean or a margin");
  // An object goes through the margin reader, so it needs both `width` and `height`; neither has a
  // default here.
  if (Status s = read(v, margin); !s) return s;
  out = margin;
  return {};
}
// An integer 0..255 (JSON integers may arrive signed or unsigned).
bool read_byte(const json& c, std::uint8_t& b) {
  // 1.0 is refused because the JSON library holds it as a float. An unsigned value beyond the
  // signed 64-bit range turns negative in the conversion and fails the first comparison.
  if (!c.is_number_integer() || c.get<std::int64_t>() < 0 || c.get<std::int64_t>() > 255) return false;
  b = static_cast<std::uint8_t>(c.get<std::int64_t>());
  return true;
}

Status read(const json& v, Color& out) {
  // "#rrggbb", "#rrggbbaa", or [r, g, b(, a)].
  auto byte = read_byte;
  if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
    bool ok = byte(v[0], out.r) && byte(v[1], out.g) && byte(v[2], out.b) && (v.size() == 3 || byte(v[3], out.a));
    if (ok) return {};
  } else if (v.is_string()) {
    std::string s = v.get<std::string>();
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
      std::uint8_t* parts[] = {&out.r, &out.g, &out.b, &out.a};
      bool ok = true;
      for (std::size_t i = 1; i + 1 < s.size() && ok; i += 2) {
        int hi = hex(s[i]), lo = hex(s[i + 1]);
        ok = hi >= 0 && lo >= 0;
        if (ok) *parts[(i - 1) / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
      }
      if (ok) return {};
    }
  }
  return type_error(v, "a colour as \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a]");
}
Status read(const json& v, WebviewUrl& out) {
  if (!v.is_string()) return type_error(v, "a web view URL");
  std::string s = v.get<std::string>();
  // A scheme is letters, digits, '+', '-', '.' after a first letter, then ':'.
  std::size_t colon = s.find(':');
  bool has_scheme = colon != std::string::npos && colon > 0 && is_ascii_letter(s[0]);
  for (std::size_t i = 1; has_scheme && i < colon; ++i) {
    char c = s[i];
    has_scheme = is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  }
  if (!has_scheme) {
    out = WebviewUrl{WebviewUrl::Kind::App, s};
  } else {
    const std::string scheme = ascii_lowercase(s.substr(0, colon));
    bool web = scheme == "http" || scheme == "https";
    out = WebviewUrl{web ? WebviewUrl::Kind::External : WebviewUrl::Kind::CustomProtocol, s};
  }
  return {};
}
template <class E>
Status read_enum(const json& v, E& out, std::initializer_list<std::pair<const char*, E>> names, std::string_view what) {
  if (v.is_string()) {
    for (const auto& [name, value] : names) {
      if (v.get<std::string>() == name) {
        out = value;
        return {};
      }
    }
  }
  return type_error(v, what);
}
Status read(const json& v, Theme& out) {
  return read_enum(v, out, {{"light", Theme::Light}, {"dark", Theme::Dark}}, "`light` or `dark`");
}
Status read(const json& v, TitleBarStyle& out) {
  return read_enum(v, out,
                   {{"Visible", TitleBarStyle::Visible}, {"Transparent", TitleBarStyle::Transparent},
                    {"Overlay", TitleBarStyle::Overlay}},
                   "`Visible`, `Transparent` or `Overlay`");
}
Status read(const json& v, BackgroundThrottling& out) {
  return read_enum(v, out,
                   {{"disabled", BackgroundThrottling::Disabled}, {"suspend", BackgroundThrottling::Suspend},
                    {"throttle", BackgroundThrottling::Throttle}},
                   "`disabled`, `suspend` or `throttle`");
}
Status read(const json& v, ScrollBarStyle& out) {
  return read_enum(v, out, {{"default", ScrollBarStyle::Default}, {"fluentOverlay", ScrollBarStyle::FluentOverlay}},
                   "`default` or `fluentOverlay`");
}
Status read(const json& v, std::array<std::uint8_t, 16>& out) {
  if (!v.is_array() || v.size() != 16) return type_error(v, "an array of 16 bytes");
  for (std::size_t i = 0; i < 16; ++i) {
    if (!read_byte(v[i], out[i])) return type_error(v[i], "a byte");
  }
  return {};
}
Status read(const json& v, WindowEffects& out) {
  if (!v.is_object()) return type_error(v, "a window effects description");
  WindowEffects e;
  if (auto it = v.find("effects"); it != v.end() && !it->is_null()) {
    if (!it->is_array()) return type_error(*it, "a list of effects");
    for (const json& item : *it) {
      std::string name;
      if (Status s = read(item, name); !s) return s;
      e.effects.push_back(name);
    }
  }
  if (auto it = v.find("state"); it != v.end() && !it->is_null()) {
    std::string state;
    if (Status s = read(*it, state); !s) return s;
    e.state = state;
  }
  if (auto it = v.find("radius"); it != v.end() && !it->is_null()) {
    double radius = 0;
    if (Status s = read(*it, radius); !s) return s;
    e.radius = radius;
  }
  if (auto it = v.find("color"); it != v.end() && !it->is_null()) {
    Color color;
    if (Status s = read(*it, color); !s) return s;
    e.color = color;
  }
  out = std::move(e);
  return {};
}
// An optional key: null is the same as absent.
template <class T>
Status read(const json& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  T value{};
  if (Status s = read(v, value); !s) return s;
  out = std::move(value);
  return {};
}

// One key of the record with the function that reads its value into the matching member. The
// address of a Field also serves as the identity of the key when duplicates are looked for.
struct Field {
  std::string camel;
  std::function<Status(const json&, WindowRecord&)> read;
};

// The argument is used both as text and as the member name, so the camel-case key is always
// spelled like the member of WindowRecord. The member's type picks the read() overload at compile
// time.
#define ORDAVIN_FIELD(key) Field{#key, [](const json& v, WindowRecord& r) { return read(v, r.key); }}

// The order here is the order in which the error text and accepted_window_keys() list the keys. A
// new member of WindowRecord can be read from JSON only once it is listed here, and its type needs
// a read() overload.
const std::vector<Field>& fields() {
  static const std::vector<Field> kFields{
      ORDAVIN_FIELD(label), ORDAVIN_FIELD(create), ORDAVIN_FIELD(url), ORDAVIN_FIELD(userAgent),
      ORDAVIN_FIELD(dragDropEnabled), ORDAVIN_FIELD(center), ORDAVIN_FIELD(x), ORDAVIN_FIELD(y),
      ORDAVIN_FIELD(width), ORDAVIN_FIELD(height), ORDAVIN_FIELD(minWidth), ORDAVIN_FIELD(minHeight),
      ORDAVIN_FIELD(maxWidth), ORDAVIN_FIELD(maxHeight), ORDAVIN_FIELD(preventOverflow), ORDAVIN_FIELD(resizable),
      ORDAVIN_FIELD(maximizable), ORDAVIN_FIELD(minimizable), ORDAVIN_FIELD(closable), ORDAVIN_FIELD(title),
      ORDAVIN_FIELD(fullscreen), ORDAVIN_FIELD(focus), ORDAVIN_FIELD(focusable), ORDAVIN_FIELD(transparent),
      ORDAVIN_FIELD(maximized), ORDAVIN_FIELD(visible), ORDAVIN_FIELD(decorations), ORDAVIN_FIELD(alwaysOnBottom),
      ORDAVIN_FIELD(alwaysOnTop), ORDAVIN_FIELD(visibleOnAllWorkspaces), ORDAVIN_FIELD(contentProtected),
      ORDAVIN_FIELD(skipTaskbar), ORDAVIN_FIELD(windowClassname), ORDAVIN_FIELD(theme),
      ORDAVIN_FIELD(titleBarStyle), ORDAVIN_FIELD(trafficLightPosition), ORDAVIN_FIELD(hiddenTitle),
      ORDAVIN_FIELD(acceptFirstMouse), ORDAVIN_FIELD(tabbingIdentifier), ORDAVIN_FIELD(additionalBrowserArgs),
      ORDAVIN_FIELD(shadow), ORDAVIN_FIELD(windowEffects), ORDAVIN_FIELD(incognito), ORDAVIN_FIELD(parent),
      ORDAVIN_FIELD(proxyUrl), ORDAVIN_FIELD(zoomHotkeysEnabled), ORDAVIN_FIELD(browserExtensionsEnabled),
      ORDAVIN_FIELD(useHttpsScheme), ORDAVIN_FIELD(devtools), ORDAVIN_FIELD(backgroundColor),
      ORDAVIN_FIELD(backgroundThrottling), ORDAVIN_FIELD(javascriptDisabled), ORDAVIN_FIELD(allowLinkPreview),
      ORDAVIN_FIELD(disableInputAccessoryView), ORDAVIN_FIELD(dataDirectory), ORDAVIN_FIELD(dataStoreIdentifier),
      ORDAVIN_FIELD(scrollBarStyle), ORDAVIN_FIELD(activityName), ORDAVIN_FIELD(createdByActivityName),
      ORDAVIN_FIELD(requestedBySceneIdentifier), ORDAVIN_FIELD(generalAutofillEnabled),
  };
  return kFields;
}
#undef ORDAVIN_FIELD

std::string kebab(std::string_view camel) {
  std::string out;
  for (char c : camel) {
    if (c >= 'A' && c <= 'Z') {
      out += '-';
      out += ascii_lower(c);
    } else {
      out += c;
    }
  }
  return out;
}

struct Spelling {
  std::string text;
  const Field* field;
};

const std::vector<Spelling>& spellings() {
  static const std::vector<Spelling> kSpellings = [] {
    std::vector<Spelling> out;
    for (const Field& f : fields()) {
      out.push_back({f.camel, &f});
      std::string twin = kebab(f.camel);
      // A one-word key equals its twin and is added once, which keeps the list free of repeats.
      if (twin != f.camel && f.camel != "windowClassname") out.push_back({twin, &f});
      if (f.camel == "disableInputAccessoryView") out.push_back({"disable_input_accessory_view", &f});
    }
    return out;
  }();
  return kSpellings;
}

// Compares exactly, so "minwidth" finds nothing. Different spellings of one key return the same
// pointer, which read_window_record() relies on.
const Field* find_field(std::string_view key) {
  for (const Spelling& s : spellings()) {
    if (s.text == key) return s.field;
  }
  return nullptr;
}

// Lists every accepted spelling, not just the camel-case keys, in table order.
Error unknown_field(std::string_view key) {
  std::string message = "unknown field `" + std::string(key) + "`, expected ";
  bool first = true;
  for (const Spelling& s : spellings()) {
    if (!first) message += ", ";
    message += "`" + s.text + "`";
    first = false;
  }
  return Error{message};
}

}  // namespace

const std::vector<std::string>& accepted_window_keys() {
  static const std::vector<std::string> kKeys = [] {
    std::vector<std::string> out;
    for (const Spelling& s : spellings()) out.push_back(s.text);
    return out;
  }();
  return kKeys;
}

// Starts from a record full of defaults and overwrites only the members whose keys are present.
// The first error ends the reading, and the partly filled record is dropped.
Result<WindowRecord> read_window_record(const json& object) {
  if (!object.is_object()) return type_error(object, "a window record (a map)");
  WindowRecord record;
  std::set<const Field*> seen;
  // The JSON library keeps object keys sorted, so the first error follows that order and not the
  // order in the text. Given both `min-width` and `minWidth`, the dash sorts first and the error
  // names `minWidth`.
  for (const auto& [key, value] : object.items()) {
    const Field* field = find_field(key);
    if (field == nullptr) return unknown_field(key);
    // Two spellings of one key (`minWidth` and `min-width`) are the same field given twice.
    if (!seen.insert(field).second) return Error{"duplicate field `" + key + "`"};
    if (Status s = field->read(value, record); !s) return s.error();
  }
  return record;
}

Result<WindowRecord> read_window_record_text(std::string_view json_text) {
  // Parsing into an object would keep only the last of two equal keys, so the keys of the top
  // level are checked while the text is parsed.
  std::optional<Error> duplicate;
  // Holds the keys exactly as written. Two different spellings of one key pass this check and are
  // caught later in read_window_record().
  std::set<std::string> top_keys;
  auto on_event = [&](int depth, json::parse_event_t event, json& parsed) {
    // Depth 1 means a key of the outermost object; keys inside `windowEffects`, for example, come
    // at depth 2 and are not recorded. Only the first repeat is kept for the error.
    if (event == json::parse_event_t::key && depth == 1 && !duplicate) {
      std::string key = parsed.get<std::string>();
      if (!top_keys.insert(key).second) duplicate = Error{"duplicate field `" + key + "`"};
    }
    // Returning false would make the parser drop the element, so every event is let through.
    return true;
  };
  json object = json::parse(json_text.begin(), json_text.end(), on_event, /*allow_exceptions=*/false);
  // With exceptions off, a syntax error shows up as a discarded value. It is tested before the
  // duplicate, so malformed text is reported as invalid JSON even if a key was repeated before the
  // fault.
  if (object.is_discarded()) return Error{"invalid JSON for a window record"};
  if (duplicate) return *duplicate;
  return read_window_record(object);
}

}  // namespace ordavin::manifest
