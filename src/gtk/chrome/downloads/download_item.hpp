#pragma once
// One download as the bar and the download's own signals share it. UI thread.
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gtk/protocol/glib_handles.hpp"
#include "host/http.hpp"

namespace ordavin::gtk {

inline constexpr std::string_view kDownloadsLog = "ordavin::host::downloads";

// Waiting: started by a page on its own, held until the user answers whether its origin may
// download multiple files; nothing of it is on disk yet, and it has no row.
enum class State { Waiting, Starting, Running, Saved, Failed, Cancelled };

struct Item {
  GObjectHandle<WebKitDownload> download;  // held until the download has finished
  State state = State::Starting;
  std::string folder;
  std::string name;     // the name the file is meant to have
  std::string partial;  // where the data goes while it arrives
  std::string saved;    // the final path
  std::string failure;  // what went wrong, in words
  bool failing = false;  // cancelled by us because of `failure`
  gint64 last_progress = 0;
  // While waiting: the name the download suggested, once it asked for its destination.
  std::optional<std::string> suggested;
  // An address the host answers itself: the address and the answer, saved once allowed.
  std::string local_uri;
  std::optional<host::HttpResponse> local_answer;

  // The row in the bar; null when there is none.
  GtkWidget* row = nullptr;
  GtkLabel* title = nullptr;
  GtkLabel* status = nullptr;
  GtkWidget* progress = nullptr;
  GtkWidget* actions = nullptr;

  Item() = default;
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;
};
using ItemPtr = std::shared_ptr<Item>;

// Removes the partial file, if any; a failure is logged.
void remove_partial(Item& item);

}  // namespace ordavin::gtk
