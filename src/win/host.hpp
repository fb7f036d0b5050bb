#pragma once
// The Win32 host: the run step of start-up and the UI thread's message loop.
#include <functional>
#include <optional>
#include <string>

#include "app/host.hpp"

namespace ordavin::host::win {

// Builds the host (every plugin's setup, then its hooks), then runs the message loop; once the
// loop runs, the windows the host asks for are created. Returns after the last window has been
// destroyed, or with the error of a failed build. A window that cannot be created is a fatal
// error ("Failed to setup app: ..."), raised on the main thread after the message being handled.
Status run_host(app::Host& host);

// Runs `task` on the UI thread. Any thread may call it; the task is dropped when the loop is
// gone. A task must not throw: one that does ends the loop with a fatal error.
void post_to_ui(std::function<void()> task);

// Pumps messages until WM_QUIT and returns its code. Tasks posted with post_to_ui run here.
int run_message_loop();

// The fatal error a task stopped the loop with, if any; reading it clears it.
std::optional<std::string> take_loop_failure();

}  // namespace ordavin::host::win
