#include "gtk/ui/user_languages.hpp"

#include <string>
#include <vector>

#include "host/languages.hpp"

namespace ordavin::gtk {
namespace {

// A NULL-terminated array of C strings viewing `items`.
std::vector<const gchar*> c_strings(const std::vector<std::string>& items) {
  std::vector<const gchar*> list;
  for (const auto& item : items) list.push_back(item.c_str());
  list.push_back(nullptr);
  return list;
}

}  // namespace

void apply_user_languages(WebKitWebContext* context) {
  std::vector<std::string> names;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) names.emplace_back(*name);
  const std::vector<std::string> languages = host::browser_languages(names);
  webkit_web_context_set_preferred_languages(context, c_strings(languages).data());

  // Languages without a dictionary are left out by WebKit itself.
  const std::vector<std::string> spelling = host::spelling_languages(languages);
  webkit_web_context_set_spell_checking_languages(context, c_strings(spelling).data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace ordavin::gtk
