#pragma once
// The `path` command group: well-known directories and path strings (commands/path_strings.hpp),
// in the platform's form. Both forms are implemented and tested everywhere; the program uses its
// own.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/platform.hpp"
#include "bridge/registry.hpp"
#include "support/result.hpp"

namespace ordavin::commands {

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
