#pragma once
// The user's languages in the browser context: the languages pages are offered
// (navigator.language, Accept-Language) and the spelling dictionaries of editable fields.
#include <webkit2/webkit2.h>

namespace ordavin::gtk {

// Both come from the user's locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG). Spelling is checked in
// every editable field, with suggestions in the context menu, for each of those languages that
// has a dictionary on this system.
void apply_user_languages(WebKitWebContext* context);

}  // namespace ordavin::gtk
