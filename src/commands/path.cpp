/*
 * Maps numbered well-known directories to concrete paths and exposes that, together with the plain
 * path-string helpers, as the command group `path`. A request's number is range-checked by the
 * decoder, then resolve_directory picks the Windows or the Linux rules, which read the system only
 * through the functions and fields of PathEnvironment. Tests can therefore drive either platform's
 * rules with made-up variables and files. The group keeps one immutable environment shared by its
 * handlers; a directory that cannot be derived comes back as the error "unknown path", not as an
 * empty string.
 */
#include "commands/path.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bridge/init_scripts.hpp"
#include "commands/path_strings.hpp"

namespace ordavin::commands {



namespace {

// Treats a variable that is set but empty like one that is unset, so fallbacks apply. Callers also
// rely on this to call front() on the result without a length check.
std::optional<std::string> non_empty(std::optional<std::string> v) {
  if (v && v->empty()) return std::nullopt;
  return v;
}

// XDG_<NAME>_DIR from user-dirs.dirs, with $HOME expanded.
std::optional<std::string> xdg_user_dir(const PathEnvironment& e, std::string_view name, const std::string& home,
                                        const std::string& config_home) {
  // The reader may be left unset in a hand-built environment; the directory then counts as
  // undefined.
  if (!e.read_file) return std::nullopt;
  auto text = e.read_file(config_home + "/user-dirs.dirs");
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  std::string line;
  // The trailing "=" is part of the key, so a longer variable name with the same beginning does
  // not match.
  const std::string key = "XDG_" + std::string(name) + "_DIR=";
  while (std::getline(lines, line)) {
    // Comments, blank lines and other entries are skipped here. The first line that matches
    // decides the outcome, because each path below it returns.
    if (!line.starts_with(key)) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // 5 is the length of "$HOME". With home "/home/u", the line XDG_MUSIC_DIR="$HOME/Music" loses
    // its quotes, and "/Music" is appended to give "/home/u/Music".
    if (value.starts_with("$HOME")) value = home + value.substr(5);
    // No other variable is expanded, so whatever is still not an absolute path at this point is
    // rejected.
    if (value.empty() || value.front() != '/') return std::nullopt;
    if (value == home || value == home + "/") return std::nullopt;  // disabled entries point at $HOME
    return value;
  }
  return std::nullopt;
}

// Applies the XDG base directory rules: a variable if it is usable, otherwise a fixed folder under
// HOME. The base folders are worked out first because several cases share them, and the switch
// then picks or extends one. It also serves any platform value other than Windows.
Result<std::string> linux_directory(const PathEnvironment& e, BaseDirectory d) {
  auto env = [&](std::string_view name) { return e.env ? non_empty(e.env(name)) : std::nullopt; };
  const auto home = env("HOME");
  auto under_home = [&](std::string_view var, std::string_view fallback) -> std::optional<std::string> {
    // A relative value is ignored and the fallback is used, as the XDG specification asks. With
    // XDG_CACHE_HOME set to "cache" and HOME to "/home/u", the result is "/home/u/.cache".
    if (auto v = env(var); v && v->front() == '/') return v;
    if (!home) return std::nullopt;
    return *home + "/" + std::string(fallback);
  };
  const auto config = under_home("XDG_CONFIG_HOME", ".config");
  const auto data = under_home("XDG_DATA_HOME", ".local/share");
  const auto cache = under_home("XDG_CACHE_HOME", ".cache");
  auto user_dir = [&](std::string_view name) -> std::optional<std::string> {
    // HOME is needed even when XDG_CONFIG_HOME locates the file, since the entries themselves are
    // expanded against it.
    if (!home || !config) return std::nullopt;
    return xdg_user_dir(e, name, *home, *config);
  };
  auto app = [&](const std::optional<std::string>& base) -> std::optional<std::string> {
    // A missing base stays missing, so the App* cases end in the error below instead of yielding a
    // path that starts at the identifier.
    if (!base) return std::nullopt;
    return *base + "/" + e.identifier;
  };
  std::optional<std::string> out;
  switch (d) {
    case BaseDirectory::Audio: out = user_dir("MUSIC"); break;
    case BaseDirectory::Cache: out = cache; break;
    case BaseDirectory::Config: out = config; break;
    case BaseDirectory::Data: out = data; break;
    // Linux makes no split between roaming and local data, so LocalData equals Data here, and
    // AppLocalData equals AppData.
    case BaseDirectory::LocalData: out = data; break;
    case BaseDirectory::Document: out = user_dir("DOCUMENTS"); break;
    case BaseDirectory::Download: out = user_dir("DOWNLOAD"); break;
    case BaseDirectory::Picture: out = user_dir("PICTURES"); break;
    case BaseDirectory::Public: out = user_dir("PUBLICSHARE"); break;
    case BaseDirectory::Video: out = user_dir("VIDEOS"); break;
    case BaseDirectory::Resource: out = non_empty(e.resource_dir); break;
    // The fixed fallback means this case has a result even with no variables set.
    case BaseDirectory::Temp: out = env("TMPDIR").value_or("/tmp"); break;
    case BaseDirectory::AppConfig: out = app(config); break;
    case BaseDirectory::AppData: out = app(data); break;
    case BaseDirectory::AppLocalData: out = app(data); break;
    case BaseDirectory::AppCache: out = app(cache); break;
    case BaseDirectory::AppLog:
      if (auto a = app(data)) out = *a + "/logs";
      break;
    case BaseDirectory::Desktop:
      out = user_dir("DESKTOP");
      // Desktop is the one user directory with a fallback: a missing or disabled entry still gives
      // the folder under HOME, while the others report an error.
      if (!out && home) out = *home + "/Desktop";
      break;
    case BaseDirectory::Executable: out = under_home("XDG_BIN_HOME", ".local/bin"); break;
    case BaseDirectory::Font:
      if (data) out = *data + "/fonts";
      break;
    case BaseDirectory::Home: out = home; break;
    // There is no fallback: without XDG_RUNTIME_DIR the request fails.
    case BaseDirectory::Runtime: out = env("XDG_RUNTIME_DIR"); break;
    case BaseDirectory::Template: out = user_dir("TEMPLATES"); break;
  }
  if (!out) return Error{"unknown path"};
  return *out;
}

// Builds the Windows paths from the profile, roaming and local folders named by environment
// variables. Unlike the Linux rules it takes their values as they are, without checking that they
// are absolute.
Result<std::string> windows_directory(const PathEnvironment& e, BaseDirectory d) {
  auto env = [&](std::string_view name) { return e.env ? non_empty(e.env(name)) : std::nullopt; };
  const auto profile = env("USERPROFILE");
  const auto roaming = env("APPDATA");
  const auto local = env("LOCALAPPDATA");
  // Passes a missing base through, which lets calls nest: for AppLog, an unset LOCALAPPDATA leaves
  // both steps empty, and otherwise the result is the local folder, then the identifier, then
  // "logs".
  auto in = [](const std::optional<std::string>& base, std::string_view sub) -> std::optional<std::string> {
    if (!base) return std::nullopt;
    return *base + "\\" + std::string(sub);
  };
  std::optional<std::string> out;
  switch (d) {
    case BaseDirectory::Audio: out = in(profile, "Music"); break;
    case BaseDirectory::Cache: out = local; break;
    case BaseDirectory::Config: out = roaming; break;
    case BaseDirectory::Data: out = roaming; break;
    case BaseDirectory::LocalData: out = local; break;
    case BaseDirectory::Document: out = in(profile, "Documents"); break;
    case BaseDirectory::Download: out = in(profile, "Downloads"); break;
    case BaseDirectory::Picture: out = in(profile, "Pictures"); break;
    case BaseDirectory::Public: out = env("PUBLIC"); break;
    case BaseDirectory::Video: out = in(profile, "Videos"); break;
    case BaseDirectory::Resource: out = non_empty(e.resource_dir); break;
    case BaseDirectory::Temp: out = env("TEMP"); break;
    case BaseDirectory::AppConfig: out = in(roaming, e.identifier); break;
    case BaseDirectory::AppData: out = in(roaming, e.identifier); break;
    case BaseDirectory::AppLocalData: out = in(local, e.identifier); break;
    case BaseDirectory::AppCache: out = in(local, e.identifier); break;
    case BaseDirectory::AppLog: out = in(in(local, e.identifier), "logs"); break;
    case BaseDirectory::Desktop: out = in(profile, "Desktop"); break;
    // Executable, Font and Runtime have no Windows counterpart here, so `out` stays empty and they
    // end in the error.
    case BaseDirectory::Executable: break;
    case BaseDirectory::Font: break;
    case BaseDirectory::Home: out = profile; break;
    case BaseDirectory::Runtime: break;
    case BaseDirectory::Template: out = in(roaming, "Microsoft\\Windows\\Templates"); break;
  }
  if (!out) return Error{"unknown path"};
  return *out;
}

}  // namespace

PathEnvironment PathEnvironment::native(std::string identifier) {
  PathEnvironment e;
  e.os = kNativePlatform;
  e.env = [](std::string_view name) -> std::optional<std::string> {
    // getenv needs a terminated string, which a string_view does not promise, hence the temporary
    // copy. The value is copied too, because a later change to the environment may invalidate the
    // pointer.
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
  e.read_file = [](const std::string& path) -> std::optional<std::string> {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives nullopt, while an empty one gives an empty string.
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // If the link cannot be read, resource_dir stays empty, which the resolvers turn into "unknown
  // path" for Resource.
  if (!ec) e.resource_dir = exe.parent_path().string();
  // The working directory is captured once, so a later change of directory does not affect
  // `resolve`. Environment variables, by contrast, are read at each lookup.
  auto cwd = std::filesystem::current_path(ec);
  if (!ec) e.cwd = cwd.string();
  e.identifier = std::move(identifier);
  return e;
}

Result<std::string> resolve_directory(const PathEnvironment& environment, BaseDirectory directory) {
  return environment.os == Platform::Windows ? windows_directory(environment, directory)
                                       : linux_directory(environment, directory);
}

}  // namespace ordavin::commands

namespace ordavin::bridge {
// Decodes a directory from its number. The range is checked before the cast so that the switches
// see only declared values. Audio is 1 and the rest count up to Template at 23; a value added
// after Template must move both this bound and the number in the message.
template <>
struct ArgDecoder<commands::BaseDirectory> {
  static Result<commands::BaseDirectory> decode(const nlohmann::json& v) {
    auto n = ArgDecoder<int>::decode(v);
    if (!n) return n.error();
    if (*n < 1 || *n > static_cast<int>(commands::BaseDirectory::Template)) {
      return Error{"invalid value: integer `" + std::to_string(*n) + "`, expected a base directory from 1 to 23"};
    }
    return static_cast<commands::BaseDirectory>(*n);
  }
};
}  // namespace ordavin::bridge

namespace ordavin::commands {

bridge::CommandGroup path_group(PathEnvironment environment) {
  using bridge::CommandCall;
  using bridge::InvokeResponse;
  // Handlers outlive this function, so those needing the whole environment share ownership of it.
  // It is const because nothing may change it once they are registered.
  auto env = std::make_shared<const PathEnvironment>(std::move(environment));
  // Read through `env`, since `environment` has been moved from.
  const Platform os = env->os;
  bridge::CommandGroup group;
  group.name = "path";
  if (auto script = bridge::path_group_script(os)) group.script = std::move(*script);

  auto fail = [](const Error& e) { return InvokeResponse::error_text(e.message); };

  group.sync("resolve_directory", [env, fail](const CommandCall& call) {
    auto args = call.args();
    auto directory = args.required<BaseDirectory>("directory");
    if (!directory) return fail(directory.error());
    auto path = args.optional<std::string>("path");
    if (!path) return fail(path.error());
    auto base = resolve_directory(*env, *directory);
    // The directory must resolve even when `path` is absolute and would replace it.
    if (!base) return fail(base.error());
    // The outer result reports a decoding failure and was checked above; the inner optional tells
    // whether a path was sent at all.
    if (!*path || (*path)->empty()) return InvokeResponse::ok(*base);
    if (paths::is_absolute(env->os, **path)) return InvokeResponse::ok(**path);
    // Joined as plain text: base "/home/u/.config" and path "app/a.json" give
    // "/home/u/.config/app/a.json".
    return InvokeResponse::ok(*base + std::string(bridge::path_separator(env->os)) + **path);
  });
  group.sync("resolve", [env, fail](const CommandCall& call) {
    auto parts = call.args().required<std::vector<std::string>>("paths");
    if (!parts) return fail(parts.error());
    // Needs the captured working directory, so this handler holds `env` where the purely textual
    // ones below copy just `os`.
    return InvokeResponse::ok(paths::resolve(env->os, *parts, env->cwd));
  });
  group.sync("normalize", [os, fail](const CommandCall& call) {
    auto path = call.args().required<std::string>("path");
    if (!path) return fail(path.error());
    return InvokeResponse::ok(paths::normalize(os, *path));
  });
  group.sync("join", [os, fail](const CommandCall& call) {
    auto parts = call.args().required<std::vector<std::string>>("paths");
    if (!parts) return fail(parts.error());
    return InvokeResponse::ok(paths::join(os, *parts));
  });
  group.sync("dirname", [os, fail](const CommandCall& call) {
    auto path = call.args().required<std::string>("path");
    if (!path) return fail(path.error());
    return InvokeResponse::ok(paths::dirname(os, *path));
  });
  group.sync("extname", [os, fail](const CommandCall& call) {
    auto path = call.args().required<std::string>("path");
    if (!path) return fail(path.error());
    auto ext = paths::extname(os, *path);
    if (!ext) return fail(ext.error());
    return InvokeResponse::ok(*ext);
  });
  group.sync("basename", [os, fail](const CommandCall& call) {
    auto args = call.args();
    auto path = args.required<std::string>("path");
    if (!path) return fail(path.error());
    auto ext = args.optional<std::string>("ext");
    if (!ext) return fail(ext.error());
    // A missing `ext` becomes the empty string, which basename takes as nothing to strip.
    return InvokeResponse::ok(paths::basename(os, *path, ext->value_or("")));
  });
  group.sync("is_absolute", [os, fail](const CommandCall& call) {
    auto path = call.args().required<std::string>("path");
    if (!path) return fail(path.error());
    return InvokeResponse::ok(paths::is_absolute(os, *path));
  });
  return group;
}

}  // namespace ordavin::commands
