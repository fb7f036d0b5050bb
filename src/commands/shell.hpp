#pragma once
// The external-open facility: the plugin group `shell`. Its command `open` hands a web, mail or
// telephone address (or, under a custom scope, a path) to the system's handler, or to a named
// program, once the target has passed the open scope. Its page script turns clicks on links
// with target "_blank" into that command.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/args.hpp"
#include "bridge/plugin.hpp"
#include "commands/open_scope.hpp"

namespace ordavin::commands {

// The program a page may name in `with`: the name, Unicode lower-cased, must be one of the
// table's spellings; the result is the program name handed to the system. Fails with
// "unknown program {name}", quoting the name as sent.
Result<std::string> program_from_name(std::string_view name);

// The `with` argument once decoded: the program name handed to the system.
struct ProgramName {
  std::string program;
};

// The arguments of `open`.
struct OpenArgs {
  std::string path;
  std::optional<std::string> program;  // absent or null: the default handler
};
Result<OpenArgs> decode_open_args(const bridge::Args& args);

// "Scoped shell IO error: {error}"
std::string shell_io_error_text(std::string_view error);

// The warning written when a page calls `open` while the settings switch it off.
inline constexpr std::string_view kOpenDeniedWarning =
    "open() command called but the plugin configuration denies calls from JavaScript; set "
    "`plugins > shell > open` in the application manifest to true or to a validation regex";

// The hand-off of the external open to the operating system, supplied by the platform glue (a
// recorder in tests). It opens `path` (a web, mail or telephone address, or a file-system path)
// with the system's default handler, or, when `program` is given, starts that program (the name
// handed to the system, e.g. "google-chrome") with `path` as its single argument. It blocks the
// calling worker until the system has taken the target and waits for nothing after that; it may
// run on several workers at once. A target or program containing a NUL fails (it would reach the
// system cut short, and the shortened target is not the one the scope approved). A failure
// carries the system's message and code: "{message} (os error {code})"; the caller adds its own
// prefix.
using Handoff = std::function<Status(const std::string& path, const std::optional<std::string>& program)>;

class ShellPlugin final : public bridge::Plugin {
 public:
  explicit ShellPlugin(Handoff handoff);

  [[nodiscard]] std::string_view name() const override { return "shell"; }
  // Compiles the open scope from the manifest's settings for the group (plugins["shell"]).
  Status setup(const host::Context& context) override;
  // `open` (asynchronous), the four commands no capability grants, and the link interception
  // script.
  void register_commands(bridge::CommandGroup& group) override;

  // The link interception script (the group's page script, unwrapped).
  [[nodiscard]] static std::string_view init_script();

  // The command `open`, after its arguments are decoded: the scope check, then the hand-off.
  // Blocks until the system has taken the target; run it on a worker. Safe to call from several
  // threads at once.
  [[nodiscard]] Status open(const std::string& path, const std::optional<std::string>& program) const;

  // The compiled scope; nullopt when switched off (or before setup).
  [[nodiscard]] const std::optional<OpenScope>& scope() const;

 private:
  struct State;
  // Shared with the command handlers, which may run on workers.
  std::shared_ptr<State> state_;
};

// The plugin with the platform's hand-off.
std::unique_ptr<bridge::Plugin> make_shell_plugin(Handoff handoff);

}  // namespace ordavin::commands

namespace ordavin::bridge {

template <>
struct ArgDecoder<commands::ProgramName> {
  static Result<commands::ProgramName> decode(const nlohmann::json& v) {
    if (!v.is_string()) return Error{type_mismatch(v, "a string")};
    auto program = commands::program_from_name(v.get_ref<const std::string&>());
    if (!program) return program.error();
    return commands::ProgramName{std::move(program).value()};
  }
};

}  // namespace ordavin::bridge
