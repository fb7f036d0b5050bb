#pragma once
// The open scope: the regular expression every target of the external open must match. Built
// once from the shell group's settings while the application is built (the built-in pattern is
// compiled on its first use), then shared read-only.
//
// Matching is RE2's (no backtracking), made to behave like a Unicode-mode engine: \w, \d and \s
// (and their negations) are translated to the Unicode word, decimal digit and white-space classes
// before compiling; `.` does not match a line feed; matching is case-sensitive; a match is
// searched for anywhere unless the pattern anchors itself.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/result.hpp"

namespace re2 {
class RE2;
}

namespace ordavin::commands {

// The scope when the settings give none or `true`: web, mail and telephone addresses that start
// with a word character.
inline constexpr std::string_view kDefaultOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";
// Shown as the failed validation when the external open is switched off; matches nothing.
inline constexpr std::string_view kNeverMatchingPattern = R"([^\s\S])";

// Rewrites \w \W \d \D \s \S into RE2 classes with their Unicode meaning. Fails for \W inside a
// bracket class (`[\W-]`): RE2 cannot express the complement of the word class there.
Result<std::string> translate_unicode_classes(std::string_view pattern);

class OpenScope {
 public:
  // Compiles `pattern` as it stands. Fails with "invalid regex {pattern}: {error}".
  static Result<OpenScope> compile(std::string_view pattern);
  // The scope for a pattern string from the settings: it must match the whole target. The text
  // reported is "^" + pattern + "$"; the alternatives of the pattern are grouped before the
  // anchors apply, so "a|b" cannot match a target that merely ends in "b".
  static Result<OpenScope> compile_whole(std::string_view pattern);
  // The scope of a pattern known to compile (the built-in one), compiled when it first judges a
  // target rather than while the application is built: compiling RE2's Unicode classes takes
  // milliseconds that start-up would wait for, and most runs never open anything.
  static OpenScope deferred(std::string_view pattern);

  // Whether the pattern matches somewhere in the target (subject to its own anchors).
  [[nodiscard]] bool admits(std::string_view target) const;
  // The pattern text as configured, quoted by the validation error.
  [[nodiscard]] const std::string& pattern() const { return pattern_; }

 private:
  struct Regex;
  static std::shared_ptr<Regex> ready(std::shared_ptr<const re2::RE2> compiled);
  OpenScope(std::string pattern, std::shared_ptr<Regex> regex);
  std::string pattern_;
  std::shared_ptr<Regex> regex_;  // shared by the copies; compiled once, whichever thread asks first
};

// The scope the shell group's settings ask for (`shell_settings` is the manifest's
// plugins["shell"], or null when absent): nullopt when the external open is switched off
// (`open` false). Fails for an invalid pattern and for settings of the wrong shape.
Result<std::optional<OpenScope>> open_scope_from_settings(const nlohmann::json& shell_settings);

// "Scoped command argument at position {index} was found, but failed regex validation {pattern}"
std::string scope_rejection_text(std::string_view pattern, std::size_t index = 0);

}  // namespace ordavin::commands
