#pragma once
// The program's entry sequence: assemble the host builder, build the application context on its
// own thread, hand both to the host and let its event loop own the process.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/context.hpp"
#include "bridge/init_scripts.hpp"
#include "bridge/plugin.hpp"
#include "host/hooks.hpp"

namespace ordavin::app {

inline constexpr std::size_t kContextThreadStack = 8u * 1024u * 1024u;
inline constexpr const char* kContextThreadName = "gen-app-context";

// The host's assembly object. Creating it draws the run's invoke key and renders the transport
// scripts, the keyed one carrying it; every web view of the run gets those same texts.
struct HostBuilder {
  std::string invoke_key;
  bridge::TransportScripts transport_scripts;
  std::vector<std::unique_ptr<bridge::Plugin>> plugins;

  static Result<HostBuilder> create();
  void add_plugin(std::unique_ptr<bridge::Plugin> plugin) { plugins.push_back(std::move(plugin)); }
};

// Everything the portable side may keep while it builds its hooks. References stay valid for
// the whole run.
struct HostEnvironment {
  const host::Context& context;
  HostBuilder& builder;
  host::Runtime& runtime;
};

// Builds the hooks when the application is built (before the event loop runs), after every
// plugin has set itself up: the command groups are registered here. A failure stops start-up with
// "error while running Ordavin desktop app: ...".
using HooksFactory = std::function<Result<host::WebviewHooks>(HostEnvironment&)>;

// What the platform and tests plug into start-up.
struct Startup {
  // Builds the application context; runs on the context thread.
  std::function<host::Context()> build_context = app::build_context;
  // Creates the external-open plugin.
  std::function<std::unique_ptr<bridge::Plugin>()> make_shell_plugin;
  // The run step: builds the application (every plugin's setup, then the hooks) and runs
  // the event loop. Returns when the loop has stopped after the last window closed, or with the
  // host's error when the build failed.
  std::function<Status(HostBuilder, host::Context)> run_host;
  // Stack reservation of the context thread (a seam for the failure path).
  std::size_t context_stack = kContextThreadStack;
};

// Runs start-up and returns the process exit status: 0 after a normal end, 101 after a fatal
// error (whose report is on standard error by then).
int run(Startup startup);

}  // namespace ordavin::app
