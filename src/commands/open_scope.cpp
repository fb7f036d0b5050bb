/*
 * Decides which targets the external open may receive, using a regular expression taken from the
 * shell settings. A pattern is first rewritten by translate_unicode_classes and then compiled by
 * RE2. The result sits in a Regex holder that copies of an OpenScope share, so a deferred pattern
 * is compiled once for all of them. The settings lead to the built-in pattern, a configured one
 * that must match the whole target, or no scope at all.
 */
#include "commands/open_scope.hpp"

#include <re2/re2.h>

#include <mutex>

namespace ordavin::commands {

namespace {

// The members of each Unicode class, written for use inside an RE2 bracket class.
constexpr std::string_view kWordItems = R"(\p{L}\p{M}\p{Nd}\p{Pc})";
// This list and kNonSpaceItems must change together, since every code point belongs to exactly one
// of them. For example, \x{85} is listed here and falls in the gap between \x{21}-\x{84} and
// \x{86}-\x{9F} there.
constexpr std::string_view kSpaceItems =
    R"(\x{9}-\x{D}\x{20}\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000})";
// Its complement, spelt out so that \S can stand inside a bracket class too.
constexpr std::string_view kNonSpaceItems =
    R"(\x{0}-\x{8}\x{E}-\x{1F}\x{21}-\x{84}\x{86}-\x{9F}\x{A1}-\x{167F}\x{1681}-\x{1FFF}\x{200B}-\x{2027})"
    R"(\x{202A}-\x{202E}\x{2030}-\x{205E}\x{2060}-\x{2FFF}\x{3001}-\x{10FFFF})";

std::string invalid_regex(std::string_view pattern, std::string_view error) {
  return "invalid regex " + std::string(pattern) + ": " + std::string(error);
}

// Errors quote `reported`, which may differ from the `pattern` compiled: compile_whole adds a
// group that the configured text does not have.
Result<std::shared_ptr<const re2::RE2>> compile_re2(std::string_view reported, std::string_view pattern) {
  auto translated = translate_unicode_classes(pattern);
  if (!translated) return Error{invalid_regex(reported, translated.message())};
  re2::RE2::Options options;  // UTF-8, case-sensitive, `.` stops at a line feed
  // The failure is returned to the caller, so RE2 need not log it as well.
  options.set_log_errors(false);
  auto regex = std::make_shared<const re2::RE2>(*translated, options);
  if (!regex->ok()) return Error{invalid_regex(reported, regex->error())};
  return std::shared_ptr<const re2::RE2>(std::move(regex));
}

}  // namespace

// Copies the pattern and replaces only the class escapes, tracking whether the position is inside
// brackets. Outside, the members get brackets of their own, so "\w+" becomes
// "[\p{L}\p{M}\p{Nd}\p{Pc}]+". Inside, as in "[\w.]", only the bare members are inserted, because
// brackets do not nest.
Result<std::string> translate_unicode_classes(std::string_view p) {
  std::string out;
  out.reserve(p.size() + 32);
  bool in_class = false;
  std::size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    // A lone backslash at the end of the pattern is not handled here; it is copied below and left
    // for RE2 to reject.
    if (c == '\\' && i + 1 < p.size()) {
      const char d = p[i + 1];
      if (d == 'Q') {  // a literal run up to \E: nothing inside it is a class
        const std::size_t end = p.find("\\E", i + 2);
        const std::size_t stop = end == std::string_view::npos ? p.size() : end + 2;
        out.append(p.substr(i, stop - i));
        i = stop;
        continue;
      }
      i += 2;
      switch (d) {
        case 'w':
          out += in_class ? std::string(kWordItems) : "[" + std::string(kWordItems) + "]";
          continue;
        case 's':
          out += in_class ? std::string(kSpaceItems) : "[" + std::string(kSpaceItems) + "]";
          continue;
        case 'd':
          // A \p{Nd} item is valid both inside and outside brackets, so it needs no case
          // distinction.
          out += R"(\p{Nd})";
          continue;
        case 'D':
          out += R"(\P{Nd})";
          continue;
        case 'S':
          out += in_class ? std::string(kNonSpaceItems) : "[^" + std::string(kSpaceItems) + "]";
          continue;
        case 'W':
          if (in_class) return Error{"\\W cannot be used inside a character class"};
          out += "[^" + std::string(kWordItems) + "]";
          continue;
        default:
          // Other escapes are copied as a pair, so the bracket in "\[" opens no class, and in
          // "\\w" the w after the escaped backslash stays a plain letter.
          out += c;
          out += d;
          continue;
      }
    }
    if (!in_class && c == '[') {
      in_class = true;
      out += c;
      ++i;
      // The negation sign is passed first so that a bracket right after it still counts as a
      // member: in "[^]\s]" the \s is then seen as inside the class.
      if (i < p.size() && p[i] == '^') out += p[i++];
      if (i < p.size() && p[i] == ']') out += p[i++];  // a leading ] is a member
      continue;
    }
    // A named class is copied whole, because its own closing bracket would otherwise end the
    // enclosing class too early. Without a ":]" the bracket is copied as an ordinary member.
    if (in_class && c == '[' && i + 1 < p.size() && p[i + 1] == ':') {  // [:alpha:]
      const std::size_t end = p.find(":]", i + 2);
      if (end != std::string_view::npos) {
        out.append(p.substr(i, end + 2 - i));
        i = end + 2;
        continue;
      }
    }
    if (in_class && c == ']') in_class = false;
    out += c;
    ++i;
  }
  return out;
}

struct OpenScope::Regex {
  std::string source;  // compiled on first use when `compiled` is still empty
  std::shared_ptr<const re2::RE2> compiled;
  std::once_flag once;

  const re2::RE2* get() {
    // Threads that arrive during the first compilation wait for it. The outcome is final: after a
    // failure the pointer stays null and no later call tries again.
    std::call_once(once, [this] {
      if (compiled) return;
      auto regex = compile_re2(source, source);
      if (regex) compiled = std::move(*regex);  // a pattern that does not compile admits nothing
    });
    return compiled.get();
  }
};

OpenScope::OpenScope(std::string pattern, std::shared_ptr<Regex> regex)
    : pattern_(std::move(pattern)), regex_(std::move(regex)) {}

std::shared_ptr<OpenScope::Regex> OpenScope::ready(std::shared_ptr<const re2::RE2> compiled) {
  auto out = std::make_shared<Regex>();
  out->compiled = std::move(compiled);
  return out;
}

Result<OpenScope> OpenScope::compile(std::string_view pattern) {
  auto regex = compile_re2(pattern, pattern);
  if (!regex) return regex.error();
  return OpenScope(std::string(pattern), ready(std::move(*regex)));
}

// Nothing is compiled here, so an invalid pattern is not reported; it shows only as a scope that
// admits no target.
OpenScope OpenScope::deferred(std::string_view pattern) {
  auto regex = std::make_shared<Regex>();
  regex->source = std::string(pattern);
  return OpenScope(std::string(pattern), std::move(regex));
}

Result<OpenScope> OpenScope::compile_whole(std::string_view pattern) {
  const std::string reported = "^" + std::string(pattern) + "$";
  // The plain wrapped form decides validity, so the error names the pattern as configured.
  auto plain = compile_re2(reported, reported);
  if (!plain) return plain.error();
  // The plain form had to compile first because the group can make a broken pattern valid: "a)(b"
  // fails as "^a)(b$" but would pass as "^(?:a)(b)$".
  auto grouped = compile_re2(reported, "^(?:" + std::string(pattern) + ")$");
  if (!grouped) return grouped.error();
  return OpenScope(reported, ready(std::move(*grouped)));
}

bool OpenScope::admits(std::string_view target) const {
  const re2::RE2* regex = regex_->get();
  return regex != nullptr && re2::RE2::PartialMatch(re2::StringPiece(target.data(), target.size()), *regex);
}

Result<std::optional<OpenScope>> open_scope_from_settings(const nlohmann::json& shell_settings) {
  const nlohmann::json* open = nullptr;
  if (shell_settings.is_object()) {
    // A missing `open` key leaves the pointer null, which below means the same as `true`.
    auto it = shell_settings.find("open");
    if (it != shell_settings.end()) open = &*it;
  } else if (!shell_settings.is_null()) {
    return Error{"invalid settings for plugin shell: expected an object, found " +
                 std::string(shell_settings.type_name())};
  }

  std::optional<OpenScope> scope;
  // An absent setting, an explicit null and `true` all select the built-in pattern, so the
  // external open is on unless the settings turn it off.
  if (open == nullptr || open->is_null() || (open->is_boolean() && open->get<bool>())) {
    scope = OpenScope::deferred(kDefaultOpenPattern);
  } else if (open->is_boolean()) {
    // switched off: every call is refused
  } else if (open->is_string()) {
    auto compiled = OpenScope::compile_whole(open->get_ref<const std::string&>());
    if (!compiled) return compiled.error();
    scope = std::move(*compiled);
  } else {
    return Error{"invalid settings for plugin shell: `open` must be true, false or a validation regex, found " +
                 std::string(open->type_name())};
  }
  return scope;
}

std::string scope_rejection_text(std::string_view pattern, std::size_t index) {
  return "Scoped command argument at position " + std::to_string(index) +
         " was found, but failed regex validation " + std::string(pattern);
}

}  // namespace ordavin::commands
