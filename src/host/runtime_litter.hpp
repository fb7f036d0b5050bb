#pragma once
// What the browser's web-process sandbox leaves in the user's runtime folder: for each process it
// starts, a folder ".flatpak/webkit-<pid>-<n>", where <pid> is the program's own process and
// <n> counts its starts. Nothing removes them; the host does (the program's own at exit, those of
// ended processes at start), and only folders of exactly this naming.
#include <optional>
#include <string_view>

namespace ordavin::host {

// The process id in a folder name "webkit-<pid>-<n>" (both decimal, without sign or leading
// zeros, the id above 0); nullopt for every other name.
std::optional<long> sandbox_folder_pid(std::string_view name);

}  // namespace ordavin::host
