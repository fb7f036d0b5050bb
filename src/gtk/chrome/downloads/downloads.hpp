#pragma once
// Downloads: every download of the browser context is saved into the user's download folder
// (XDG_DOWNLOAD_DIR, else the home folder) under a name that exists nowhere yet ("report.pdf",
// else "report (1).pdf", ...). The data goes into a partial file of its own in that folder and
// takes its final name only once complete, by a rename that never replaces anything: no file of
// the user's is ever overwritten, and no partial file ever carries the final name. A bar below
// the web view that started the download shows its progress, then the saved file's name with
// Open and Show in Folder, or the failure in words.
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "host/http.hpp"
#include "support/result.hpp"

namespace ordavin::gtk {

// The answer to a download's address when the host answers that address itself (the local
// origin, which WebKit's network process cannot load); nullopt for every other address.
using LocalAnswer = std::function<std::optional<host::HttpResponse>(const std::string& uri, WebKitWebView* view)>;

// Takes over the downloads of `context`. UI thread.
void handle_downloads(WebKitWebContext* context, LocalAnswer local_answer);

// Downloads what `view` is sent but cannot show (a type of file it has no viewer for), as the
// Windows browser does. Before the web view's first load; UI thread.
void attach_downloads(WebKitWebView* view);

}  // namespace ordavin::gtk
