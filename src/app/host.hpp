#pragma once
// The portable host: what the platform layer needs to know about the application to create its
// windows and web views and to answer the local origin. The platform layer owns the event loop
// and implements Runtime; everything it decides from the manifest is asked of this class.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/context.hpp"
#include "app/startup.hpp"
#include "commands/shell.hpp"
#include "host/hooks.hpp"
#include "host/local_origin.hpp"

namespace ordavin::app {

// What the entry point chooses. The program leaves everything at its default; the test tool
// swaps the start URL, the label and the asset source, and may add its test commands through
// the hooks factory.
struct HostConfig {
  HooksFactory hooks_factory{};                       // empty: no page bridge (no scripts, no command endpoint)
  std::shared_ptr<const host::AssetSource> assets{};  // nullptr: the embedded table
  std::optional<std::string> start_url{};             // replaces the main window's URL
  std::optional<std::string> label{};                 // replaces the main window's and web view's label
};

class Host {
 public:
  Host(app::HostBuilder builder, host::Context context, HostConfig config);
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Builds the application: every plugin's setup (the first failure stops the build with the
  // plugin's own error), then the hooks factory's hooks. Called once, before the event loop runs.
  Status build(host::Runtime& runtime);

  [[nodiscard]] const host::WebviewHooks& hooks() const { return hooks_; }

  // Drops the hooks, and with them the page bridge and its workers, once the event loop has
  // stopped and the platform layer has torn the remaining web views down (they still call the
  // hooks on their way out): a worker that finishes late then posts into a runtime that still
  // exists (and drops the task).
  void shutdown() { hooks_ = host::WebviewHooks{}; }
  [[nodiscard]] const host::Context& context() const { return context_; }
  [[nodiscard]] const app::HostBuilder& builder() const { return builder_; }

  // The window records whose create flag is set, with the entry point's replacements applied.
  [[nodiscard]] std::vector<manifest::WindowRecord> windows_to_create() const;

  // The URL a web view opens for its record: a path on the local origin, or the URL itself.
  [[nodiscard]] static std::string start_url(const manifest::WindowRecord& record);

  // Answers a local-origin request of a web view whose window origin is given.
  [[nodiscard]] host::HttpResponse answer_local(std::string_view url, std::string_view window_origin) const;

 private:
  app::HostBuilder builder_;
  host::Context context_;
  HostConfig config_;
  std::shared_ptr<const host::AssetSource> assets_;
  host::LocalOriginSettings local_settings_;
  host::WebviewHooks hooks_;
  std::optional<HostEnvironment> environment_;
};

// The program's start-up, the same on every platform: the external-open plugin and the page
// bridge's hooks over the compiled-in access table. The platform's parts: `handoff`, the
// external open's hand-off to the system, and `run_loop`, which builds the host (Host::build)
// and runs the event loop until the last window has closed.
Startup program_startup(commands::Handoff handoff, std::function<Status(Host&)> run_loop);

}  // namespace ordavin::app
