/*
 * Joins the builder, context and configuration into the object the platform layer works with. The
 * constructor settles the asset source and local-origin settings, which answer_local later uses
 * for each request. build runs plugin setup and then stores the hooks. program_startup supplies
 * the steps that create a Host and pass it to the run loop.
 */
#include "app/host.hpp"

#include "app/hooks_factory.hpp"

namespace ordavin::app {

Host::Host(app::HostBuilder builder, host::Context context, HostConfig config)
    : builder_(std::move(builder)), context_(std::move(context)), config_(std::move(config)) {
  // Reads the members, not the parameters, which have already been moved from.
  assets_ = config_.assets ? config_.assets : std::make_shared<host::EmbeddedAssets>(context_.assets);
  const auto& security = context_.manifest.app.security;
  if (security.headers) local_settings_.security_headers = *security.headers;
  local_settings_.csp = security.csp;
}

Status Host::build(host::Runtime& runtime) {
  for (auto& plugin : builder_.plugins) {
    if (Status set_up = plugin->setup(context_); !set_up) return set_up;
  }
  if (!config_.hooks_factory) return {};
  // Kept as a member because hooks may hold on to it. Its references point into this Host, so the
  // Host must stay in place while the hooks are in use.
  environment_.emplace(HostEnvironment{context_, builder_, runtime});
  auto hooks = config_.hooks_factory(*environment_);
  if (!hooks) return hooks.error();
  hooks_ = std::move(hooks).value();
  return {};
}

std::vector<manifest::WindowRecord> Host::windows_to_create() const {
  std::vector<manifest::WindowRecord> records;
  bool first = true;
  for (const auto& record : context_.manifest.app.windows) {
    if (!record.create) continue;
    manifest::WindowRecord copy = record;
    // Replacements go to the first record that is created, not the first listed: with create flags
    // false, true, true, the second record gets them.
    if (first) {
      if (config_.start_url) copy.url = manifest::WebviewUrl{manifest::WebviewUrl::Kind::External, *config_.start_url};
      if (config_.label) copy.label = *config_.label;
      first = false;
    }
    records.push_back(std::move(copy));
  }
  return records;
}

std::string Host::start_url(const manifest::WindowRecord& record) {
  if (record.url.kind != manifest::WebviewUrl::Kind::App) return record.url.value;
  std::string path = record.url.value;
  // "index.html" becomes "/index.html", and an empty value becomes "/".
  if (!path.starts_with('/')) path.insert(path.begin(), '/');
  return host::local_origin(record.useHttpsScheme) + path;
}

host::HttpResponse Host::answer_local(std::string_view url, std::string_view window_origin) const {
  return host::answer_local_request(url, *assets_, window_origin, local_settings_);
}

Startup program_startup(commands::Handoff handoff, std::function<Status(Host&)> run_loop) {
  Startup startup;
  startup.make_shell_plugin = [handoff = std::move(handoff)] { return commands::make_shell_plugin(handoff); };
  startup.run_host = [run_loop = std::move(run_loop)](HostBuilder builder, host::Context context) {
    HostConfig config;
    config.hooks_factory = program_hooks();
    // The Host is destroyed when run_loop returns, so nothing may keep the reference it was given.
    Host host(std::move(builder), std::move(context), std::move(config));
    return run_loop(host);
  };
  return startup;
}

}  // namespace ordavin::app
