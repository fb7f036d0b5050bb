#include "host/languages.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "support/text.hpp"

namespace ordavin::host {
namespace {

// ASCII only: locale names are ASCII, and the C library's classes would follow the locale.
bool letters(std::string_view text) {
  return std::all_of(text.begin(), text.end(), is_ascii_letter);
}

bool digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// glibc's locale modifiers that name a script (as ISO 15924 codes) or a registered variant.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kScriptModifiers{{
    {"latin", "Latn"}, {"cyrillic", "Cyrl"}, {"devanagari", "Deva"}}};
constexpr std::array<std::string_view, 1> kVariantModifiers{"valencia"};

}  // namespace

std::optional<std::string> language_tag(std::string_view name) {
  std::string_view modifier;
  if (std::size_t at = name.find('@'); at != std::string_view::npos) {
    modifier = name.substr(at + 1);
    name = name.substr(0, at);
  }
  name = name.substr(0, name.find('.'));  // the codeset
  std::string_view language = name.substr(0, name.find('_'));
  std::string_view territory = language.size() < name.size() ? name.substr(language.size() + 1) : std::string_view();

  // ISO 639 codes of two or three letters; ISO 3166 territories of two letters or three digits.
  if (language.size() < 2 || language.size() > 3 || !letters(language)) return std::nullopt;
  const bool territory_ok = (territory.size() == 2 && letters(territory)) || (territory.size() == 3 && digits(territory));
  if (!territory.empty() && !territory_ok) return std::nullopt;
  std::string tag = ascii_lowercase(language);
  for (const auto& [spelling, script] : kScriptModifiers) {
    if (modifier == spelling) tag += "-" + std::string(script);
  }
  if (!territory.empty()) tag += "-" + ascii_uppercase(territory);
  for (std::string_view variant : kVariantModifiers) {
    if (modifier == variant) tag += "-" + std::string(variant);
  }
  return tag;
}

std::vector<std::string> browser_languages(const std::vector<std::string>& locale_names) {
  std::vector<std::string> tags;
  for (const std::string& name : locale_names) {
    std::optional<std::string> tag = language_tag(name);
    // Compares finished tags, so "de_AT.UTF-8" and "de_AT" yield one "de-AT", at the place of the
    // first.
    if (tag && std::find(tags.begin(), tags.end(), *tag) == tags.end()) tags.push_back(std::move(*tag));
  }
  if (tags.empty()) tags.emplace_back("en-US");
  return tags;
}

std::vector<std::string> spelling_languages(const std::vector<std::string>& language_tags) {
  std::vector<std::string> names;
  for (std::string name : language_tags) {
    std::replace(name.begin(), name.end(), '-', '_');
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace ordavin::host
