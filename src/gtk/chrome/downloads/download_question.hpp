#pragma once
// Which downloads a page may start on its own (host/automatic_downloads.hpp), and the question
// above the page that asks the user about the rest: "<origin> wants to download multiple files",
// Block or Allow, kept with the other permission answers. One question is on screen at a time;
// the downloads waiting for it are not written anywhere before the answer. UI thread.
#include <webkit2/webkit2.h>

#include <string>

#include "gtk/chrome/downloads/download_item.hpp"

namespace ordavin::gtk {

// Follows the user's buttons and keys in `view` and the documents it shows. Before its first load.
void attach_download_limits(WebKitWebView* view);

enum class Admission { Proceed, Waiting, Refused };

// Judges a download that `view` started, on behalf of the document of `origin` (empty: not
// known). A waiting item is handed, once the question is answered, to resume_download or, when
// refused, to refuse_download (downloads.cpp).
Admission admit_download(WebKitWebView* view, const std::string& origin, const ItemPtr& item);

// Defined with the downloads: a waiting download goes on, with its row in `view`'s bar.
void resume_download(const ItemPtr& item, WebKitWebView* view);
// Cancels a waiting download; nothing of it was written.
void refuse_download(const ItemPtr& item);

}  // namespace ordavin::gtk
