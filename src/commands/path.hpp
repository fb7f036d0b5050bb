#pragma once
// The `path` command group: well-known directories and path strings, in the platform's form.
// Both forms are implemented and tested everywhere; the program uses its own.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/platform.hpp"
#include "bridge/registry.hpp"
#include "support/result.hpp"

namespace ordavin::commands {

namespace paths {

std::string normalize(Platform os, std::string_view path);
std::string join(Platform os, const std::vector<std::string>& parts);
std::string resolve(Platform os, const std::vector<std::string>& parts, std::string_view cwd);
std::string dirname(Platform os, std::string_view path);
std::string basename(Platform os, std::string_view path, std::string_view ext = {});
// The extension without its dot; an error when the name has none.
Result<std::string> extname(Platform os, std::string_view path);
bool is_absolute(Platform os, std::string_view path);

}  // namespace paths

// The well-known directories, numbered as pages name them.
enum class BaseDirectory : int {
  Audio = 1, Cache, Config, Data, LocalData, Document, Download, Picture, Public, Video, Resource, Temp,
  AppConfig, AppData, AppLocalData, AppCache, AppLog, Desktop, Executable, Font, Home, Runtime, Template,
};

// What directory resolution reads from the system.
struct PathEnvironment {
  Platform os = kNativePlatform;
  std::function<std::optional<std::string>(std::string_view)> env;        // environment variables
  std::function<std::optional<std::string>(const std::string&)> read_file;  // user-dirs.dirs
  std::string resource_dir;  // the executable's folder
  std::string cwd;
  std::string identifier;    // the application's identifier, for the App* directories

  // The running process's environment.
  static PathEnvironment native(std::string identifier);
};

// The directory, or "unknown path" when the system does not define it.
Result<std::string> resolve_directory(const PathEnvironment& environment, BaseDirectory directory);

bridge::CommandGroup path_group(PathEnvironment environment);

}  // namespace ordavin::commands
