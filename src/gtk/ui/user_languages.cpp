#include "gtk/ui/user_languages.hpp"

#include <string>
#include <vector>

#include "gtk/protocol/glib_handles.hpp"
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

  // Loading the dictionaries takes a while (about 10 ms), and nothing needs them before someone
  // types: they load once the loop is idle, after the start page has been asked for, not on the
  // way to it. Languages without a dictionary are left out by WebKit itself.
  struct Spelling {
    GObjectHandle<WebKitWebContext> context;
    std::vector<std::string> languages;
  };
  auto* spelling = new Spelling{retain(context), host::spelling_languages(languages)};
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer data) -> gboolean {
        auto* given = static_cast<Spelling*>(data);
        webkit_web_context_set_spell_checking_languages(given->context.get(), c_strings(given->languages).data());
        webkit_web_context_set_spell_checking_enabled(given->context.get(), TRUE);
        return G_SOURCE_REMOVE;
      },
      spelling, [](gpointer data) { delete static_cast<Spelling*>(data); });
}

}  // namespace ordavin::gtk
