#include "commands/shell.hpp"

#include <array>
#include <utility>

#include "app/context.hpp"
#include "commands/shell_handoff.hpp"
#include "support/log.hpp"
#include "support/unicode_case.hpp"

namespace ordavin::bridge::js {
extern const std::string_view kJsLinkInterception;
}

namespace ordavin::commands {

namespace {

struct ProgramRow {
  std::string_view spelling;  // lower case, as compared
  std::string_view program;   // handed to the system
};

constexpr std::array<ProgramRow, 12> kPrograms{{
    {"open", "open"},
    {"start", "start"},
    {"xdg-open", "xdg-open"},
    {"gio", "gio"},
    {"gnome-open", "gnome-open"},
    {"kde-open", "kde-open"},
    {"wslview", "wslview"},
    {"firefox", "firefox"},
    {"chrome", "google-chrome"},
    {"google chrome", "google-chrome"},
    {"chromium", "chromium"},
    {"safari", "safari"},
}};

}  // namespace

Result<std::string> program_from_name(std::string_view name) {
  const std::string lowered = utf8_to_lower(name);
  for (const auto& row : kPrograms) {
    if (lowered == row.spelling) return std::string(row.program);
  }
  return Error{"unknown program " + std::string(name)};
}

Result<std::optional<std::string>> program_argument(const nlohmann::json* value) {
  if (value == nullptr || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) {
    return Error{"invalid type: " + std::string(value->type_name()) + ", expected a string"};
  }
  auto program = program_from_name(value->get_ref<const std::string&>());
  if (!program) return program.error();
  return std::optional<std::string>(std::move(*program));
}

std::string shell_io_error_text(std::string_view error) { return "Scoped shell IO error: " + std::string(error); }

ShellPlugin::ShellPlugin(Handoff handoff) : handoff_(std::move(handoff)) {}

Status ShellPlugin::setup(const app::Context& context) {
  const auto& plugins = context.manifest.plugins;
  const auto it = plugins.find(std::string(name()));
  auto scope = open_scope_from_settings(it == plugins.end() ? nlohmann::json() : it->second);
  if (!scope) return scope.error();
  scope_ = std::move(*scope);
  return {};
}

std::string_view ShellPlugin::init_script() { return bridge::js::kJsLinkInterception; }

Status ShellPlugin::open(const std::string& path, const std::optional<std::string>& program) const {
  if (!scope_) {
    log::warn("shell", kOpenDeniedWarning);
    return Error{scope_rejection_text(kNeverMatchingPattern)};
  }
  if (!scope_->admits(path)) return Error{scope_rejection_text(scope_->pattern())};
  if (!handoff_) return Error{shell_io_error_text("no system hand-off is available")};
  Status opened = handoff_(path, program);
  if (!opened) return Error{shell_io_error_text(opened.message())};
  return {};
}

std::unique_ptr<host::Plugin> make_shell_plugin() { return std::make_unique<ShellPlugin>(open_with_system); }

}  // namespace ordavin::commands
