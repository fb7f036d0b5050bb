/*
 * Runs the GTK host from the command line: it opens a URL and, when given a script, runs it in the
 * main web view, prints its value as one line of JSON and turns the outcome into the exit code.
 * Arguments and option files are read before the host starts, so mistakes there end with the usage
 * code. EvalRun is shared by the load, result and timeout callbacks, and whichever of result and
 * timeout comes first sets done and decides the exit. Without a script there is no timeout either.
 */
#include "gtk/harness/harness.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/hooks_factory.hpp"
#include "app/startup.hpp"
#include "commands/shell.hpp"
#include "gtk/protocol/callbacks.hpp"
#include "gtk/protocol/glib_handles.hpp"
#include "gtk/ui/shell_handoff.hpp"
#include "gtk/ui/startup_steps.hpp"
#include "gtk/ui/webview.hpp"
#include "testing/directory_assets.hpp"
#include "testing/test_commands.hpp"

namespace ordavin::gtk {
namespace {

constexpr const char* kUsage =
    "usage: ordavin-harness --url URL [--assets DIR] [--label LABEL] [--eval FILE] [--timeout SECONDS] "
    "[--test-commands] [--transport-script FILE] [--startup-steps]\n";

// The script runs as the body of an async function in the main frame. Its value, or what it
// throws, comes back as {ok, value}; Error objects are sent as their text, since their JSON
// form is an empty object.
std::string wrap_eval(const std::string& body) {
  // The line break after the body keeps a closing // comment in the script from swallowing the
  // wrapper. Undefined becomes null because JSON would drop the key: "return 1 + 1" gives value 2
  // with ok true, a script that returns nothing gives null.
  return "try {\n"
         "  const value = await (async () => {\n" +
         body +
         "\n  })();\n"
         "  return { ok: true, value: value === undefined ? null : value };\n"
         "} catch (e) {\n"
         "  return { ok: false, value: e instanceof Error ? String(e) : (e === undefined ? null : e) };\n"
         "}\n";
}

// Lives on the stack of run_host while the app runs; the callbacks get a plain pointer to it.
struct EvalRun {
  GtkHost* app = nullptr;
  std::string script;
  bool started = false;
  bool done = false;
  std::string main_label;
  guint timeout_source = 0;
};

void print_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  // Flushed at once so that a program reading through a pipe sees the line without waiting for the
  // exit.
  std::fflush(stdout);
}

gboolean on_eval_timeout(EvalRun* run) {
  // Returning G_SOURCE_REMOVE ends this source, so the id is cleared to keep run_host from
  // removing it again.
  run->timeout_source = 0;
  if (!run->done) {
    run->done = true;
    std::fprintf(stderr, "ordavin-harness: timed out\n");
    run->app->exit(kHarnessTimeout);
  }
  return G_SOURCE_REMOVE;
}

void on_eval_done(GObject* source, GAsyncResult* result, EvalRun* run) {
  // After a timeout the exit code is already chosen, and a late result must not replace it.
  if (run->done) return;
  run->done = true;
  GErrorHandle error;
  auto value = adopt(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, out(error)));
  if (!value) {
    // The script could not run at all (a syntax error, the web view went away).
    nlohmann::json message = error ? error->message : "the script did not run";
    // The replace handler puts a substitute character for invalid UTF-8, where the default would
    // throw.
    print_line(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    run->app->exit(1);
    return;
  }
  GCharHandle json(jsc_value_to_json(value.get(), 0));
  // With exceptions turned off, a parse failure gives a discarded value. That and a missing JSON
  // text both fail the object check below.
  nlohmann::json outcome = json ? nlohmann::json::parse(json.get(), nullptr, false) : nlohmann::json();
  if (!outcome.is_object() || !outcome.contains("ok")) {
    print_line(nlohmann::json("the value cannot be turned into JSON").dump());
    run->app->exit(1);
    return;
  }
  print_line(outcome["value"].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  // A script that threw has its value printed like any other; the exit code tells the two apart.
  run->app->exit(outcome["ok"].get<bool>() ? 0 : 1);
}

Result<double> parse_seconds(const std::string& text) {
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  // Written as !(value > 0) so that NaN is refused too. The end check refuses trailing text such
  // as "5s", and the upper limit of 86400 keeps the later product at 86,400,000 milliseconds,
  // which fits a guint.
  if (text.empty() || end == nullptr || *end != '\0' || !(value > 0) || value > 86400) {
    return Error{"--timeout wants a number of seconds above 0, not `" + text + "`"};
  }
  return value;
}

}  // namespace

// Accepts both "--name value" and "--name=value". A repeated option overwrites the earlier one,
// and the first mistake ends the parse with an error.
Result<HarnessArgs> parse_harness_args(int argc, char** argv) {
  HarnessArgs args;
  bool have_url = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool inline_value = false;
    if (std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      inline_value = true;
    }
    // Advances the loop index when the value is the next argument, so it must be called once per
    // option and after the name has been recognised.
    auto take = [&]() -> Result<std::string> {
      if (inline_value) return value;
      if (i + 1 >= argc) return Error{arg + " wants a value"};
      return std::string(argv[++i]);
    };
    // A flag given a value, such as --test-commands=1, falls through and is reported as unknown.
    if (arg == "--test-commands" && !inline_value) {
      args.test_commands = true;
      continue;
    }
    if (arg == "--startup-steps" && !inline_value) {
      args.startup_steps = true;
      continue;
    }
    if (arg != "--url" && arg != "--assets" && arg != "--label" && arg != "--eval" && arg != "--timeout" &&
        arg != "--transport-script") {
      return Error{"unknown argument `" + std::string(argv[i]) + "`"};
    }
    auto got = take();
    if (!got) return got.error();
    if (arg == "--url") {
      if (got->empty()) return Error{"--url wants a URL"};
      args.url = *got;
      have_url = true;
    } else if (arg == "--assets") {
      std::error_code ec;
      // The error_code form gives false for a path that cannot be examined instead of throwing.
      if (!std::filesystem::is_directory(*got, ec)) return Error{"--assets: `" + *got + "` is not a folder"};
      args.assets = *got;
    } else if (arg == "--label") {
      if (got->empty()) return Error{"--label wants a label"};
      args.label = *got;
    } else if (arg == "--eval") {
      args.eval_file = *got;
    } else if (arg == "--transport-script") {
      args.transport_script_file = *got;
    } else {
      // The name check above leaves only --timeout for this branch.
      auto seconds = parse_seconds(*got);
      if (!seconds) return seconds.error();
      args.timeout_seconds = *seconds;
    }
  }
  if (!have_url) return Error{"--url is required"};
  return args;
}

namespace {

// The text of a file named by `option`; empty after saying on standard error that it cannot be read.
std::optional<std::string> read_option_file(const char* option, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "ordavin-harness: cannot read %s file `%s`\n", option, path.c_str());
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file gives an empty string, which stays distinct from the nullopt of an unreadable
  // one.
  return text.str();
}

// `factory` with `script` added to the end of every web view's list, in the transport's world
// of the main frame.
app::HooksFactory with_transport_script(app::HooksFactory factory, std::string script) {
  return [factory = std::move(factory), script = std::move(script)](app::HostEnvironment& environment)
             -> Result<host::WebviewHooks> {
    auto hooks = factory(environment);
    if (!hooks) return hooks;
    // The existing list function is moved out first, because the wrapper takes its place and calls
    // it.
    auto listed = std::move(hooks->init_scripts);
    hooks->init_scripts = [listed = std::move(listed), script](const std::string& window_label,
                                                               const std::string& webview_label,
                                                               bool use_https_scheme) -> Result<std::vector<host::InitScript>> {
      Result<std::vector<host::InitScript>> scripts = std::vector<host::InitScript>{};
      // An error from the wrapped function replaces the empty list and is passed on without the
      // script being added.
      if (listed) scripts = listed(window_label, webview_label, use_https_scheme);
      if (scripts) scripts->push_back({script, true, host::InitScript::World::Transport});
      return scripts;
    };
    return hooks;
  };
}

}  // namespace

int harness_main(int argc, char** argv, HarnessSetup setup) {
  startup_step("main entered (libraries loaded)");
  auto parsed = parse_harness_args(argc, argv);
  if (!parsed) {
    std::fprintf(stderr, "ordavin-harness: %s\n%s", parsed.message().c_str(), kUsage);
    return kHarnessUsage;
  }
  HarnessArgs args = std::move(parsed).value();
  std::optional<std::string> eval_body;
  if (args.eval_file) {
    eval_body = read_option_file("--eval", *args.eval_file);
    if (!eval_body) return kHarnessUsage;
  }
  std::optional<std::string> transport_script;
  if (args.transport_script_file) {
    transport_script = read_option_file("--transport-script", *args.transport_script_file);
    if (!transport_script) return kHarnessUsage;
  }

  g_set_application_name("Ordavin");

  // run_host returns just a Status, so the app's own exit code travels through this captured
  // variable.
  int exit_code = 0;
  app::Startup startup;
  startup.make_shell_plugin = [] { return commands::make_shell_plugin(open_with_system); };
  startup.run_host = [&](app::HostBuilder builder, host::Context context) -> Status {
    app::HostConfig config;
    // A factory from the setup takes precedence, and --test-commands then has no effect on the
    // hooks.
    if (setup.hooks_factory) {
      config.hooks_factory = setup.hooks_factory;
    } else {
      config.hooks_factory =
          args.test_commands ? commands::hooks_with_test_commands() : app::program_hooks();
    }
    // Wrapped last so that the script joins whichever factory was chosen.
    if (transport_script) config.hooks_factory = with_transport_script(std::move(config.hooks_factory), *transport_script);
    config.start_url = args.url;
    config.label = args.label;
    if (args.assets) config.assets = std::make_shared<host::DirectoryAssets>(*args.assets);
    app::Host host(std::move(builder), std::move(context), std::move(config));
    GtkHost app(host, setup.program_name);
    app.load_times = setup.load_times;

    EvalRun eval;
    eval.app = &app;
    // The script goes to the web view named by --label, else by the first window to create, else
    // "main".
    eval.main_label = args.label.value_or(host.windows_to_create().empty() ? std::string("main")
                                                                            : host.windows_to_create().front().label);
    if (eval_body) {
      eval.script = wrap_eval(*eval_body);
      app.on_load_finished = [&eval, print_steps = args.startup_steps](GtkHostWebview& webview) {
        // Loads finish in other web views too and again after navigation; started limits the
        // script to the first load of the main one.
        if (eval.started || webview.label() != eval.main_label || webview.view() == nullptr) return;
        eval.started = true;
        if (print_steps) {
          for (const auto& [step, at] : startup_steps()) {
            std::fprintf(stderr, "ordavin-harness: startup step %" G_GINT64_FORMAT " %.*s\n", at,
                         static_cast<int>(step.size()), step.data());
          }
        }
        webkit_web_view_call_async_javascript_function(webview.view(), eval.script.data(),
                                                       static_cast<gssize>(eval.script.size()), nullptr, nullptr,
                                                       nullptr, nullptr, callback<on_eval_done>(), &eval);
      };
      eval.timeout_source =
          g_timeout_add(static_cast<guint>(args.timeout_seconds * 1000), callback<on_eval_timeout>(), &eval);
    }
    if (setup.on_windows_created) app.on_windows_created = setup.on_windows_created;

    auto ran = app.run();
    // The id is still set when the app ended before the timeout; the source points to eval, which
    // is about to go.
    if (eval.timeout_source != 0) g_source_remove(eval.timeout_source);
    if (!ran) return ran.error();
    exit_code = *ran;
    return {};
  };
  int status = app::run(std::move(startup));
  // A failed start wins over the app's code; with status 0 the script's result is what the caller
  // sees.
  return status != 0 ? status : exit_code;
}

}  // namespace ordavin::gtk
