/*
 * Runs the shell group's open command and refuses the group's other commands. Setup reads the
 * scope from the manifest; after that, an open checks the target against the scope and passes it
 * to the system hand-off. Calls from pages and calls through ShellPlugin::open both end in
 * State::open, so the same checks and error texts apply to both. Setup writes the scope without a
 * lock, so it must finish before calls arrive.
 */
#include "commands/shell.hpp"

#include <array>
#include <utility>

#include "host/context.hpp"
#include "support/log.hpp"
#include "support/unicode_case.hpp"

namespace ordavin::bridge::js {
extern const std::string_view kJsLinkInterception;
}

namespace ordavin::commands {

using bridge::CommandCall;
using bridge::InvokeResponse;

namespace {

struct ProgramRow {
  std::string_view spelling;  // lower case, as compared
  std::string_view program;   // handed to the system
};

// Spellings must be lower case, because the name is lowered before it is compared; a row with a
// capital would never match.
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

// The commands of the group that no capability grants: the access check refuses every call
// before it gets here. Should a table ever grant one, the call still does nothing.
constexpr std::array<std::string_view, 4> kUngranted{"execute", "spawn", "stdin_write", "kill"};

}  // namespace

// The whole name must equal a spelling, ignoring case: "Google Chrome" gives "google-chrome". A
// name outside the table is an error and is never passed on as a program.
Result<std::string> program_from_name(std::string_view name) {
  const std::string lowered = utf8_to_lower(name);
  for (const auto& row : kPrograms) {
    if (lowered == row.spelling) return std::string(row.program);
  }
  return Error{"unknown program " + std::string(name)};
}

Result<OpenArgs> decode_open_args(const bridge::Args& args) {
  auto path = args.required<std::string>("path");
  if (!path) return path.error();
  auto with = args.optional<ProgramName>("with");
  if (!with) return with.error();
  OpenArgs out{std::move(path).value(), std::nullopt};
  // The outer result tells whether decoding worked and the inner optional whether a program was
  // named; without one, `program` stays empty.
  if (with->has_value()) out.program = std::move((*with)->program);
  return out;
}

std::string shell_io_error_text(std::string_view error) { return "Scoped shell IO error: " + std::string(error); }

struct ShellPlugin::State {
  Handoff handoff;
  std::optional<OpenScope> scope;

  Status open(const std::string& path, const std::optional<std::string>& program) const {
    // There is no scope when the setting is off or setup has not stored one, so an open is refused
    // in both cases. With no configured pattern to quote, the error shows the never-matching one.
    if (!scope) {
      log::warn("shell", kOpenDeniedWarning);
      return Error{scope_rejection_text(kNeverMatchingPattern)};
    }
    if (!scope->admits(path)) return Error{scope_rejection_text(scope->pattern())};
    // This comes after the scope check, so a rejected target gets the validation error even when
    // there is no hand-off.
    if (!handoff) return Error{shell_io_error_text("no system hand-off is available")};
    Status opened = handoff(path, program);
    if (!opened) return Error{shell_io_error_text(opened.message())};
    return {};
  }
};

ShellPlugin::ShellPlugin(Handoff handoff) : state_(std::make_shared<State>()) { state_->handoff = std::move(handoff); }

Status ShellPlugin::setup(const host::Context& context) {
  const auto& plugins = context.manifest.plugins;
  const auto it = plugins.find(std::string(name()));
  // A manifest without a section for this plugin passes JSON null, which selects the built-in
  // pattern.
  auto scope = open_scope_from_settings(it == plugins.end() ? nlohmann::json() : it->second);
  if (!scope) return scope.error();
  state_->scope = std::move(*scope);
  return {};
}

void ShellPlugin::register_commands(bridge::CommandGroup& group) {
  // The handler shares ownership of the state, so it stays valid without the plugin object and
  // sees a scope that setup stores after registration.
  std::shared_ptr<const State> state = state_;
  group.async("open", [state](const CommandCall& call) {
    auto args = decode_open_args(call.args());
    if (!args) return InvokeResponse::error_text(args.message());
    Status opened = state->open(args->path, args->program);
    if (!opened) return InvokeResponse::error_text(opened.message());
    return InvokeResponse::ok(nullptr);
  });
  for (std::string_view word : kUngranted) {
    group.sync(std::string(word), [word](const CommandCall&) {
      return InvokeResponse::error_text("Command " + std::string(word) + " is not available in Ordavin");
    });
  }
  group.script = host::InitScript{std::string(init_script()), false};
}

std::string_view ShellPlugin::init_script() { return bridge::js::kJsLinkInterception; }

Status ShellPlugin::open(const std::string& path, const std::optional<std::string>& program) const {
  return state_->open(path, program);
}

const std::optional<OpenScope>& ShellPlugin::scope() const { return state_->scope; }

std::unique_ptr<bridge::Plugin> make_shell_plugin(Handoff handoff) { return std::make_unique<ShellPlugin>(std::move(handoff)); }

}  // namespace ordavin::commands
