#pragma once
// The test tool: the program's host with its start URL, label and asset source swapped, an
// optional script evaluated after the first load, the test commands, and an optional script for
// the transport's script world of the main frame (benchmarks measure that world's own requests).
//
//   ordavin-harness --url URL [--assets DIR] [--label LABEL] [--eval FILE] [--timeout SECONDS]
//                   [--test-commands] [--transport-script FILE]
//
// Exit statuses: 0 after --eval's value was printed (or, without --eval, after the window
// closed); 1 after --eval threw or rejected (the value is printed); 2 past --timeout; 64 for bad
// arguments; 101 as the program.
#include <functional>
#include <optional>
#include <string>

#include "gtk/ui/gtk_host.hpp"

namespace ordavin::gtk {

inline constexpr int kHarnessUsage = 64;
inline constexpr int kHarnessTimeout = 2;

struct HarnessArgs {
  std::string url;
  std::optional<std::string> assets;
  std::optional<std::string> label;
  std::optional<std::string> eval_file;
  std::optional<std::string> transport_script_file;
  double timeout_seconds = 30;
  bool test_commands = false;
  // Print, on standard error once the main frame's first load has finished, when each step of
  // start-up ended (gtk/ui/startup_steps.hpp).
  bool startup_steps = false;
};

// Reads the arguments; an error carries the text for standard error.
Result<HarnessArgs> parse_harness_args(int argc, char** argv);

// For tests of the host itself: hooks that replace the application's, and a look at the GtkHost
// once its windows exist.
struct HarnessSetup {
  app::HooksFactory hooks_factory;
  std::function<void(GtkHost&)> on_windows_created;
  // Names the browser profile's folders.
  const char* program_name = "ordavin-harness";
  LoadTimes load_times;
};

int harness_main(int argc, char** argv, HarnessSetup setup = {});

}  // namespace ordavin::gtk
