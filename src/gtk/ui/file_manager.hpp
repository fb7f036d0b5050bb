#pragma once
// Showing a file or folder in the desktop's file manager, through its FileManager1 service
// (activated on demand). Only on a session that has a bus: connecting would otherwise start one
// of its own. GIO only.
#include <functional>
#include <string>

namespace ordavin::gtk {

// Asks the file manager to show `uri` (a file URI) selected in its parent folder. `done` learns
// whether it did; it runs in the main context that was the calling thread's default.
void show_in_file_manager(const std::string& uri, std::function<void(bool shown)> done);

// The same, waiting for the answer (up to the call's timeout): for a worker thread.
bool show_in_file_manager_and_wait(const std::string& uri);

}  // namespace ordavin::gtk
