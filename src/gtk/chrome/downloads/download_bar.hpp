#pragma once
// The download bar under a web view's page: a row per download with its progress, then its name
// with "Show in folder" and "Open", or what went wrong, in words. At most a few rows are kept.
// UI thread.
#include <webkit2/webkit2.h>

#include "gtk/chrome/downloads/download_item.hpp"

namespace ordavin::gtk {

// Adds the item's row to the bar of `view`'s window (making the bar when it has none).
void add_row(const ItemPtr& item, WebKitWebView* view);
// The row's received bytes, at most every tenth of a second's worth of calls.
void show_progress(Item& item);
// The row as the item's state says.
void show_state(const ItemPtr& item);

}  // namespace ordavin::gtk
