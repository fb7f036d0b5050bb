/*
 * Carries a run from the invoke key to the exit status: it assembles the builder, builds the
 * context on a separate thread and passes both to the run step. A failed step calls fatal, and run
 * turns the resulting FatalError into the fatal exit status. Failures on the context thread come
 * back through a flag instead.
 */
#include "app/startup.hpp"

#include <cstdio>
#include <optional>

#include "app/fatal.hpp"
#include "bridge/init_scripts.hpp"
#include "bridge/invoke_key.hpp"
#include "support/os.hpp"

namespace ordavin::app {

Result<HostBuilder> HostBuilder::create() {
  auto key = bridge::generate_invoke_key();
  if (!key) return key.error();
  auto transport = bridge::render_transport_scripts(kNativePlatform, *key);
  if (!transport) return transport.error();
  HostBuilder builder;
  // Moved only now, because rendering the scripts above still had to read the key.
  builder.invoke_key = std::move(key).value();
  builder.transport_scripts = std::move(transport).value();
  return builder;
}

namespace {

int run_main_thread(Startup& startup) {
  auto builder = HostBuilder::create();
  if (!builder) fatal("failed to draw the invoke key: " + builder.message());
  builder->add_plugin(startup.make_shell_plugin());

  // The context thread writes both variables through references, so run_on_thread must not return
  // before that thread has finished.
  std::optional<host::Context> context;
  bool context_failed = false;
  Status created = support::run_on_thread(kContextThreadName, startup.context_stack, [&] {
    set_thread_report_name(kContextThreadName);
    // Both kinds of failure end as the flag instead of crossing the thread boundary as an
    // exception.
    try {
      context = startup.build_context();
    } catch (const FatalError&) {
      context_failed = true;  // its report is on stderr already
    } catch (const std::exception& e) {
      try {
        fatal(e.what());
      } catch (const FatalError&) {
        context_failed = true;
      }
    }
  });
  if (!created) fatal("unable to create thread with 8MiB stack: " + created.message());
  if (context_failed || !context) {
    std::fputs("ordavin: creating the generated application context failed with a fatal error\n", stderr);
    std::fflush(stderr);
    return kExitFatal;
  }

  Status ran = startup.run_host(std::move(*builder), std::move(*context));
  if (!ran) fatal("error while running Ordavin desktop app: " + ran.message());
  return 0;
}

}  // namespace

int run(Startup startup) {
  set_thread_report_name("main");
  try {
    return run_main_thread(startup);
  } catch (const FatalError&) {
    return kExitFatal;
  }
}

}  // namespace ordavin::app
