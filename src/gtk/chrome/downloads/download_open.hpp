#pragma once
// Opening a saved download the way the desktop does: the file with its default application, or
// its folder with the file selected in the file manager (the folder's own handler where no file
// manager service answers).
#include <functional>
#include <string>

namespace ordavin::gtk {

// Told, on the UI thread, why the desktop could not open it.
using OpenFailed = std::function<void(const std::string& why)>;

void open_saved_file(const std::string& path, OpenFailed failed);
void show_saved_file(const std::string& path, OpenFailed failed);

// The file: URI of a local path; empty when the path cannot have one.
std::string file_uri(const std::string& path);

}  // namespace ordavin::gtk
