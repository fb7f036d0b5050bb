#pragma once
// The browser's UI languages from the user's locale names.
#include <string>
#include <vector>

namespace ordavin::host {

// POSIX locale names, most preferred first ("de_AT.UTF-8@euro", "de_AT", "de", "C"), as language
// tags without duplicates ("de-AT", "de"). "C" and "POSIX" name no language and are left out.
std::vector<std::string> browser_languages(const std::vector<std::string>& locale_names);

}  // namespace ordavin::host
