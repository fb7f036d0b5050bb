/*
 * Stores commands under their names and runs them for page calls. Dispatch looks a command up,
 * then either runs it at once on the calling thread or hands it to the worker pool, which posts
 * the answer back through post_to_ui_. One mutex guards the groups and the application's commands,
 * and is held for lookups and changes but not while a handler runs.
 */
#include "bridge/registry.hpp"

#include "bridge/init_scripts.hpp"

namespace ordavin::bridge {

InvokeResponse run_handler(const CommandHandler& handler, const CommandCall& call) {
  try {
    return handler(call);
  } catch (const std::exception& e) {
    return InvokeResponse::error_text(e.what());
  } catch (...) {
    return InvokeResponse::error_text("the command failed");
  }
}

CommandRegistry::CommandRegistry(host::PostToUi post_to_ui, std::shared_ptr<WorkerPool> workers)
    : post_to_ui_(std::move(post_to_ui)), workers_(std::move(workers)) {}

void CommandRegistry::register_group(CommandGroup group) {
  std::lock_guard lock(mutex_);
  // Keeps group names unique, which lets find() stop at the first match.
  std::erase_if(groups_, [&](const auto& g) { return g->name == group.name; });
  groups_.push_back(std::make_shared<const CommandGroup>(std::move(group)));
}

void CommandRegistry::register_app_command(std::string name, Command command) {
  std::lock_guard lock(mutex_);
  app_commands_[std::move(name)] = std::move(command);
}

std::vector<host::InitScript> CommandRegistry::group_scripts() const {
  std::lock_guard lock(mutex_);
  std::vector<host::InitScript> out;
  for (const auto& g : groups_) {
    if (g->script) out.push_back({wrap_group_script(g->script->text), g->script->main_frame_only});
  }
  return out;
}

std::vector<std::string> CommandRegistry::group_names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& g : groups_) out.push_back(g->name);
  return out;
}

std::optional<Command> CommandRegistry::find(std::string_view command) const {
  std::lock_guard lock(mutex_);
  // The prefix alone decides where to look, so an application command registered with it would not
  // be found.
  if (!command.starts_with(names::kPluginPrefix)) {
    auto it = app_commands_.find(command);
    if (it == app_commands_.end()) return std::nullopt;
    return it->second;
  }
  const std::string_view rest = command.substr(names::kPluginPrefix.size());
  // The first bar splits the name: `plugin:shell|open` gives group shell and word open, and later
  // bars stay in the word.
  const std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  const std::string_view group = rest.substr(0, bar);
  const std::string_view word = rest.substr(bar + 1);
  for (const auto& g : groups_) {
    if (g->name != group) continue;
    auto it = g->commands.find(word);
    if (it == g->commands.end()) return std::nullopt;
    // Returned as a copy, so the handler stays valid after the lock is released even if its group
    // is replaced meanwhile.
    return it->second;
  }
  return std::nullopt;
}

void CommandRegistry::dispatch(CommandCall call, CallResponder respond) const {
  auto command = find(call.command());
  // A command registered without a function is answered as not found.
  if (!command || !command->run) {
    respond(InvokeResponse::error_text(not_found_text(call.command())));
    return;
  }
  if (command->mode == Command::Mode::Sync) {
    respond(run_handler(command->run, call));
    return;
  }
  // The worker holds only a weak reference to the web view; the answer goes back to the UI
  // thread and is dropped there if the web view is gone.
  auto task = [post = post_to_ui_, handler = std::move(command->run), call = std::move(call),
               respond = std::move(respond)]() mutable {
    // Runs on the worker; only the finished response travels to the UI thread.
    auto response = run_handler(handler, call);
    post([webview = call.webview, respond = std::move(respond), response = std::move(response)]() mutable {
      if (webview.expired()) return;
      respond(std::move(response));
    });
  };
  if (!workers_ || !workers_->submit(std::move(task))) {
    // Only while shutting down: nothing is left to answer to.
    return;
  }
}

}  // namespace ordavin::bridge
