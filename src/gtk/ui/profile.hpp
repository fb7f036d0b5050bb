#pragma once
// The browser profile's folders (cookies, site storage, caches, the permission decisions) are
// private to the user: every folder 0700 and every file without group or other access.
#include <string>
#include <vector>

#include "support/result.hpp"

namespace ordavin::gtk {

// Creates `folder` (and its parents) if needed and makes it private: the folder and everything
// already in it lose group and other access, and a default access list makes what is created in
// it later private too, whatever the creating process's umask (WebKit's network process writes
// the cookies and the site storage). Where the file system keeps no access lists, the folder's
// own 0700 still keeps other users out.
Status make_profile_folder_private(const std::string& folder);

// The user's base folders named in the environment (XDG_DATA_HOME, XDG_CACHE_HOME,
// XDG_CONFIG_HOME) that cannot hold a folder at all: a file, or a path through a file or through a
// folder that cannot be searched. WebKit's sandbox cannot start with one (it fails to bind what
// should be below it), so each is dropped from the environment for this run and the desktop's
// default used instead; what was wrong is returned, one sentence each. Call before anything reads
// the user's folders (before GTK starts).
std::vector<std::string> drop_unusable_user_folders();

// Whether a file can be created and written in `folder` (one is made and removed).
Status check_profile_folder_writable(const std::string& folder);

}  // namespace ordavin::gtk
