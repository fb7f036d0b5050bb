#pragma once
// The command registry: the application's plugins first, then the built-in groups, each a named
// group of commands reached as `plugin:<group>|<command>`, plus the application's own commands
// (names without "plugin:"). Synchronous commands run on the UI thread; asynchronous ones on the
// worker pool, and their answer is posted back to the UI thread, where it is dropped if the web
// view that asked is gone by then.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "access/table.hpp"
#include "bridge/args.hpp"
#include "bridge/call_entry.hpp"
#include "bridge/invoke.hpp"
#include "host/webview.hpp"
#include "support/worker_pool.hpp"

namespace ordavin::bridge {

// One call as a command handler sees it.
struct CommandCall {
  InvokeRequest request;
  std::weak_ptr<host::Webview> webview;  // lock() on the UI thread; may have expired
  std::string window_label;
  std::string webview_label;
  std::vector<access::AccessEntry> entries;  // the access entries that allowed the call

  [[nodiscard]] Args args() const { return Args(request.command, request.body); }
  [[nodiscard]] const std::string& command() const { return request.command; }
};

using CommandHandler = std::function<InvokeResponse(const CommandCall&)>;

struct Command {
  enum class Mode { Sync, Async };
  Mode mode = Mode::Sync;
  CommandHandler run;
};

struct CommandGroup {
  std::string name;  // the group word in `plugin:<name>|<command>`
  std::map<std::string, Command, std::less<>> commands;
  std::optional<host::InitScript> script;  // its page script, unwrapped

  CommandGroup& sync(std::string word, CommandHandler run) {
    commands[std::move(word)] = Command{Command::Mode::Sync, std::move(run)};
    return *this;
  }
  CommandGroup& async(std::string word, CommandHandler run) {
    commands[std::move(word)] = Command{Command::Mode::Async, std::move(run)};
    return *this;
  }
};

class CommandRegistry {
 public:
  CommandRegistry(host::PostToUi post_to_ui, std::shared_ptr<WorkerPool> workers);

  // A group whose name is registered already replaces it, and goes to the end.
  void register_group(CommandGroup group);
  // The application's own commands (names without "plugin:").
  void register_app_command(std::string name, Command command);

  // The groups' page scripts in registration order, each wrapped in its own function scope.
  [[nodiscard]] std::vector<host::InitScript> group_scripts() const;
  [[nodiscard]] std::vector<std::string> group_names() const;

  // Finds the handler and runs it, answering through `respond` on the UI thread. A name with no
  // handler answers "Command {name} not found".
  void dispatch(CommandCall call, CallResponder respond) const;

 private:
  [[nodiscard]] std::optional<Command> find(std::string_view command) const;

  host::PostToUi post_to_ui_;
  std::shared_ptr<WorkerPool> workers_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<const CommandGroup>> groups_;
  std::map<std::string, Command, std::less<>> app_commands_;
};

// Runs a handler, turning an escaping exception into an error value.
InvokeResponse run_handler(const CommandHandler& handler, const CommandCall& call);

}  // namespace ordavin::bridge
