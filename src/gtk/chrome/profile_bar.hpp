#pragma once
// A bar above the page saying that nothing of this run is kept (the profile could not be written),
// and why. The user closes it; it is shown once per run.
#include <webkit2/webkit2.h>

#include <string>

namespace ordavin::gtk {

// `why` names the folder and what is wrong with it. UI thread.
void show_profile_bar(WebKitWebView* view, const std::string& why);

}  // namespace ordavin::gtk
