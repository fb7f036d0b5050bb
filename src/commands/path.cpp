#include "commands/path.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bridge/init_scripts.hpp"

namespace ordavin::commands {


namespace paths {

namespace {

bool is_sep(Platform os, char c) { return c == '/' || (os == Platform::Windows && c == '\\'); }
char sep_char(Platform os) { return os == Platform::Windows ? '\\' : '/'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A path split into its root ("/", "C:\", "C:", "\\server\share\", "\") and the rest.
struct Split {
  std::string root;
  bool absolute = false;
  std::string_view rest;
};

Split split_root(Platform os, std::string_view p) {
  Split s;
  if (os == Platform::Linux) {
    if (!p.empty() && p[0] == '/') {
      s.root = "/";
      s.absolute = true;
      std::size_t i = 0;
      while (i < p.size() && p[i] == '/') ++i;
      s.rest = p.substr(i);
    } else {
      s.rest = p;
    }
    return s;
  }
  std::size_t i = 0;
  if (p.size() >= 2 && is_sep(os, p[0]) && is_sep(os, p[1])) {
    // \\server\share
    std::size_t j = 2;
    const std::size_t server_begin = j;
    while (j < p.size() && !is_sep(os, p[j])) ++j;
    const std::string_view server = p.substr(server_begin, j - server_begin);
    while (j < p.size() && is_sep(os, p[j])) ++j;
    const std::size_t share_begin = j;
    while (j < p.size() && !is_sep(os, p[j])) ++j;
    const std::string_view share = p.substr(share_begin, j - share_begin);
    if (!server.empty() && !share.empty()) {
      s.root = "\\\\" + std::string(server) + "\\" + std::string(share) + "\\";
      s.absolute = true;
      i = j;
    } else {
      s.root = "\\";
      s.absolute = true;
      i = 1;
    }
  } else if (p.size() >= 2 && is_letter(p[0]) && p[1] == ':') {
    s.root = std::string(p.substr(0, 2));
    i = 2;
    if (i < p.size() && is_sep(os, p[i])) {
      s.root += '\\';
      s.absolute = true;
    }
  } else if (!p.empty() && is_sep(os, p[0])) {
    s.root = "\\";
    s.absolute = true;
  }
  while (i < p.size() && is_sep(os, p[i])) ++i;
  s.rest = p.substr(i);
  return s;
}

std::vector<std::string> normalize_segments(Platform os, std::string_view rest, bool allow_above_root) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i <= rest.size()) {
    std::size_t j = i;
    while (j < rest.size() && !is_sep(os, rest[j])) ++j;
    const std::string_view seg = rest.substr(i, j - i);
    if (seg.empty() || seg == ".") {
    } else if (seg == "..") {
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
      } else if (allow_above_root) {
        out.emplace_back("..");
      }
    } else {
      out.emplace_back(seg);
    }
    i = j + 1;
  }
  return out;
}

std::string joined(Platform os, const std::vector<std::string>& segments) {
  std::string out;
  for (const auto& s : segments) {
    if (!out.empty()) out += sep_char(os);
    out += s;
  }
  return out;
}

std::string_view trim_trailing_seps(Platform os, std::string_view s) {
  while (!s.empty() && is_sep(os, s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

bool is_absolute(Platform os, std::string_view path) { return split_root(os, path).absolute; }

std::string normalize(Platform os, std::string_view path) {
  if (path.empty()) return ".";
  const Split s = split_root(os, path);
  const bool trailing = is_sep(os, path.back());
  std::string body = joined(os, normalize_segments(os, s.rest, !s.absolute));
  if (body.empty()) {
    if (s.absolute) return s.root;
    if (!s.root.empty()) return s.root + ".";
    return trailing ? std::string(".") + sep_char(os) : ".";
  }
  if (trailing) body += sep_char(os);
  return s.root + body;
}

std::string join(Platform os, const std::vector<std::string>& parts) {
  std::string all;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!all.empty()) all += sep_char(os);
    all += p;
  }
  if (all.empty()) return ".";
  return normalize(os, all);
}

std::string resolve(Platform os, const std::vector<std::string>& parts, std::string_view cwd) {
  std::string path;
  bool absolute = false;
  for (auto it = parts.rbegin(); it != parts.rend() && !absolute; ++it) {
    if (it->empty()) continue;
    path = path.empty() ? *it : *it + sep_char(os) + path;
    absolute = is_absolute(os, *it);
  }
  if (!absolute) path = path.empty() ? std::string(cwd) : std::string(cwd) + sep_char(os) + path;
  const Split s = split_root(os, path);
  std::string body = joined(os, normalize_segments(os, s.rest, !s.absolute));
  if (body.empty()) return s.root.empty() ? "." : s.root;
  return s.root + body;
}

std::string dirname(Platform os, std::string_view path) {
  if (path.empty()) return ".";
  const Split s = split_root(os, path);
  const std::string_view rest = trim_trailing_seps(os, s.rest);
  std::size_t last = std::string_view::npos;
  for (std::size_t i = rest.size(); i-- > 0;) {
    if (is_sep(os, rest[i])) {
      last = i;
      break;
    }
  }
  if (last == std::string_view::npos) return s.root.empty() ? "." : s.root;
  const std::string_view parent = trim_trailing_seps(os, rest.substr(0, last));
  return s.root + std::string(parent);
}

std::string basename(Platform os, std::string_view path, std::string_view ext) {
  const Split s = split_root(os, path);
  const std::string_view rest = trim_trailing_seps(os, s.rest);
  std::size_t begin = 0;
  for (std::size_t i = rest.size(); i-- > 0;) {
    if (is_sep(os, rest[i])) {
      begin = i + 1;
      break;
    }
  }
  std::string_view base = rest.substr(begin);
  if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext)) base.remove_suffix(ext.size());
  return std::string(base);
}

Result<std::string> extname(Platform os, std::string_view path) {
  const std::string base = basename(os, path);
  const std::size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == base.size()) {
    return Error{"Couldn't get the extension of the file"};
  }
  return base.substr(dot + 1);
}

}  // namespace paths

namespace {

std::optional<std::string> non_empty(std::optional<std::string> v) {
  if (v && v->empty()) return std::nullopt;
  return v;
}

// XDG_<NAME>_DIR from user-dirs.dirs, with $HOME expanded.
std::optional<std::string> xdg_user_dir(const PathEnvironment& e, std::string_view name, const std::string& home,
                                        const std::string& config_home) {
  if (!e.read_file) return std::nullopt;
  auto text = e.read_file(config_home + "/user-dirs.dirs");
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  std::string line;
  const std::string key = "XDG_" + std::string(name) + "_DIR=";
  while (std::getline(lines, line)) {
    if (!line.starts_with(key)) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.starts_with("$HOME")) value = home + value.substr(5);
    if (value.empty() || value.front() != '/') return std::nullopt;
    if (value == home || value == home + "/") return std::nullopt;  // disabled entries point at $HOME
    return value;
  }
  return std::nullopt;
}

Result<std::string> linux_directory(const PathEnvironment& e, BaseDirectory d) {
  auto env = [&](std::string_view name) { return e.env ? non_empty(e.env(name)) : std::nullopt; };
  const auto home = env("HOME");
  auto under_home = [&](std::string_view var, std::string_view fallback) -> std::optional<std::string> {
    if (auto v = env(var); v && v->front() == '/') return v;
    if (!home) return std::nullopt;
    return *home + "/" + std::string(fallback);
  };
  const auto config = under_home("XDG_CONFIG_HOME", ".config");
  const auto data = under_home("XDG_DATA_HOME", ".local/share");
  const auto cache = under_home("XDG_CACHE_HOME", ".cache");
  auto user_dir = [&](std::string_view name) -> std::optional<std::string> {
    if (!home || !config) return std::nullopt;
    return xdg_user_dir(e, name, *home, *config);
  };
  auto app = [&](const std::optional<std::string>& base) -> std::optional<std::string> {
    if (!base) return std::nullopt;
    return *base + "/" + e.identifier;
  };
  std::optional<std::string> out;
  switch (d) {
    case BaseDirectory::Audio: out = user_dir("MUSIC"); break;
    case BaseDirectory::Cache: out = cache; break;
    case BaseDirectory::Config: out = config; break;
    case BaseDirectory::Data: out = data; break;
    case BaseDirectory::LocalData: out = data; break;
    case BaseDirectory::Document: out = user_dir("DOCUMENTS"); break;
    case BaseDirectory::Download: out = user_dir("DOWNLOAD"); break;
    case BaseDirectory::Picture: out = user_dir("PICTURES"); break;
    case BaseDirectory::Public: out = user_dir("PUBLICSHARE"); break;
    case BaseDirectory::Video: out = user_dir("VIDEOS"); break;
    case BaseDirectory::Resource: out = non_empty(e.resource_dir); break;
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
      if (!out && home) out = *home + "/Desktop";
      break;
    case BaseDirectory::Executable: out = under_home("XDG_BIN_HOME", ".local/bin"); break;
    case BaseDirectory::Font:
      if (data) out = *data + "/fonts";
      break;
    case BaseDirectory::Home: out = home; break;
    case BaseDirectory::Runtime: out = env("XDG_RUNTIME_DIR"); break;
    case BaseDirectory::Template: out = user_dir("TEMPLATES"); break;
  }
  if (!out) return Error{"unknown path"};
  return *out;
}

Result<std::string> windows_directory(const PathEnvironment& e, BaseDirectory d) {
  auto env = [&](std::string_view name) { return e.env ? non_empty(e.env(name)) : std::nullopt; };
  const auto profile = env("USERPROFILE");
  const auto roaming = env("APPDATA");
  const auto local = env("LOCALAPPDATA");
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
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
  e.read_file = [](const std::string& path) -> std::optional<std::string> {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) e.resource_dir = exe.parent_path().string();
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
  auto env = std::make_shared<const PathEnvironment>(std::move(environment));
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
    if (!base) return fail(base.error());
    if (!*path || (*path)->empty()) return InvokeResponse::ok(*base);
    if (paths::is_absolute(env->os, **path)) return InvokeResponse::ok(**path);
    return InvokeResponse::ok(*base + std::string(bridge::path_separator(env->os)) + **path);
  });
  group.sync("resolve", [env, fail](const CommandCall& call) {
    auto parts = call.args().required<std::vector<std::string>>("paths");
    if (!parts) return fail(parts.error());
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
