#pragma once
// The browser's UI and spelling languages from the user's locale names.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ordavin::host {

// One POSIX locale name as a BCP 47 language tag: "de_AT.UTF-8" is "de-AT"; a modifier that names
// a script or a variant keeps it ("sr_RS@latin" is "sr-Latn-RS", "uz_UZ@cyrillic" "uz-Cyrl-UZ",
// "ca_ES@valencia" "ca-ES-valencia"); other modifiers ("@euro") say nothing about the language.
// "C", "POSIX" and names that are no locale give nothing.
std::optional<std::string> language_tag(std::string_view locale_name);

// POSIX locale names, most preferred first ("de_AT.UTF-8@euro", "de_AT", "de", "C"), as language
// tags without duplicates ("de-AT", "de"). A user whose locale names no language ("C", "POSIX")
// gets "en-US", as the C locale's messages are American English.
std::vector<std::string> browser_languages(const std::vector<std::string>& locale_names);

// Language tags in the form spelling dictionaries are named ("de-AT" is "de_AT").
std::vector<std::string> spelling_languages(const std::vector<std::string>& language_tags);

}  // namespace ordavin::host
