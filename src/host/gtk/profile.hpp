#pragma once
// The browser profile's folders (cookies, site storage, caches, the permission decisions) are
// private to the user: every folder 0700 and every file without group or other access.
#include <string>

#include "support/result.hpp"

namespace ordavin::gtk {

// Creates `folder` (and its parents) if needed and makes it private: the folder and everything
// already in it lose group and other access, and a default access list makes what is created in
// it later private too, whatever the creating process's umask (WebKit's network process writes
// the cookies and the site storage). Where the file system keeps no access lists, the folder's
// own 0700 still keeps other users out.
Status make_profile_folder_private(const std::string& folder);

// Whether a file can be created and written in `folder` (one is made and removed).
Status check_profile_folder_writable(const std::string& folder);

}  // namespace ordavin::gtk
