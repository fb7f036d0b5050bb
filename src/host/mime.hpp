#pragma once
// Content types of local-origin answers: identification by leading signature (magic numbers),
// and the extension table used when the bytes say nothing more specific than plain text.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ordavin::host {

// The type the leading bytes identify (images, audio, video, archives, documents, fonts,
// executables, and HTML, XML and script text); nullopt when no rule matches.
std::optional<std::string_view> mime_from_signature(std::span<const std::uint8_t> bytes);

// The extension rule: the text after the last "." of the name (the whole name when there is
// none), compared case-sensitively; "text/html" for anything not in the table.
std::string_view mime_from_extension(std::string_view name);

// The local origin's choice: names ending in ".svg" go straight to the extension rule;
// otherwise a recognised signature other than "text/plain" wins, and the extension rule decides
// the rest.
std::string_view mime_for_asset(std::span<const std::uint8_t> bytes, std::string_view name);

}  // namespace ordavin::host
