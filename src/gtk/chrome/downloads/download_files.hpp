#pragma once
// The file side of a download: the folder, the partial file the data goes into, and the final
// name it takes once complete, by a move that never replaces anything of the user's.
#include <string>

#include "support/result.hpp"

namespace ordavin::gtk {

// The folder downloads go to: the user's download folder (as the path command finds it), else
// the home folder.
std::string download_folder();

// Creates the download's partial file ("<name>.XXXXXX.part") in `folder`, creating the
// folder if need be: a name of its own, created exclusively, so that it can be nobody else's file.
Result<std::string> create_partial(const std::string& folder, const std::string& name);

// Gives the finished file at `partial` the first free name among `name`, "name (1)", ... in
// `folder`, never replacing an existing entry. Returns the final path.
Result<std::string> move_into_place(const std::string& partial, const std::string& folder, const std::string& name);

}  // namespace ordavin::gtk
