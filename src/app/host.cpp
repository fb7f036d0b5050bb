#include "app/host.hpp"

namespace ordavin::app {

Host::Host(app::HostBuilder builder, host::Context context, HostConfig config)
    : builder_(std::move(builder)), context_(std::move(context)), config_(std::move(config)) {
  assets_ = config_.assets ? config_.assets : std::make_shared<host::EmbeddedAssets>(context_.assets);
  const auto& security = context_.manifest.app.security;
  if (security.headers) local_settings_.security_headers = *security.headers;
  local_settings_.csp = security.csp;
}

Status Host::build(host::Runtime& runtime) {
  environment_.emplace(HostEnvironment{context_, builder_, runtime});
  HooksFactory factory = config_.hooks_factory ? config_.hooks_factory : plugin_only_hooks;
  auto hooks = factory(*environment_);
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
  if (!path.starts_with('/')) path.insert(path.begin(), '/');
  return host::local_origin(record.useHttpsScheme) + path;
}

host::HttpResponse Host::answer_local(std::string_view url, std::string_view window_origin) const {
  return host::answer_local_request(url, *assets_, window_origin, local_settings_);
}

Result<host::WebviewHooks> plugin_only_hooks(HostEnvironment& environment) {
  for (const auto& plugin : environment.builder.plugins) {
    Status set_up = plugin->setup(environment.context);
    if (!set_up) return Error{std::string(plugin->name()) + ": " + set_up.message()};
  }
  return host::WebviewHooks{};
}

}  // namespace ordavin::app
