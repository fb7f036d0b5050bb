#pragma once
// Downloads: every download of the browser context is saved into the user's download folder
// (XDG_DOWNLOAD_DIR, else the home folder) under a name that exists nowhere yet ("report.pdf",
// else "report (1).pdf", ...). The data goes into a partial file of its own in that folder and
// takes its final name only once complete, by a rename that never replaces anything: no file of
// the user's is ever overwritten, and no partial file ever carries the final name. A bar below
// the web view that started the download shows its progress, then the saved file's name with
// Open and Show in Folder, or the failure in words.
#include <webkit2/webkit2.h>

#include <string>

#include "support/result.hpp"

namespace ordavin::gtk {

// Takes over the downloads of `context`. UI thread.
void handle_downloads(WebKitWebContext* context);

// The folder downloads go to: the user's download folder, else the home folder.
std::string download_folder();

// Gives the finished file at `partial` the first free name among `name`, "name (1)", ... in
// `folder`, never replacing an existing entry. Returns the final path.
Result<std::string> move_into_place(const std::string& partial, const std::string& folder, const std::string& name);

}  // namespace ordavin::gtk
