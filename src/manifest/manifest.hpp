#pragma once
// The application manifest: the program's compiled-in description of itself. Built once on the
// manifest thread, then read-only for the whole run.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "manifest/asset_table.hpp"
#include "manifest/semver.hpp"
#include "manifest/window_record.hpp"

namespace ordavin::manifest {

inline constexpr std::string_view kStartUrl = ORDAVIN_START_URL;
inline constexpr std::string_view kServiceUrl = ORDAVIN_SERVICE_URL;

enum class Pattern { Brownfield, Isolation };

struct SecuritySettings {
  std::optional<std::string> csp;
  std::optional<std::string> devCsp;
  bool freezePrototype = false;
  bool dangerousDisableAssetCspModification = false;  // the flag form
  struct AssetProtocol {
    bool enable = false;
    std::vector<std::string> allowedPaths;
  } assetProtocol;
  Pattern pattern = Pattern::Brownfield;
  std::vector<nlohmann::json> capabilities;  // inline capabilities: none
  std::optional<std::map<std::string, std::string>> headers;
};

struct AppSettings {
  std::vector<WindowRecord> windows;
  SecuritySettings security;
  bool trayIcon = false;  // no tray icon is configured
  bool macOSPrivateApi = false;
  bool withGlobalApi = false;  // the page interface global
  bool enableGtkAppId = false;
};

struct BuildSettings {
  std::string frontendDist = "../dist";
  std::optional<std::string> devUrl;
};

enum class WebviewInstallMode { DownloadBootstrapper, EmbedBootstrapper, OfflineInstaller, FixedRuntime, Skip };

struct BundleSettings {
  bool active = true;
  std::vector<std::string> icon;
  struct Windows {
    WebviewInstallMode webviewInstallMode = WebviewInstallMode::DownloadBootstrapper;
    bool silent = true;
    std::optional<std::string> fixedRuntimePath;  // only for FixedRuntime
  } windows;
  std::optional<std::string> license;
  std::optional<std::string> licenseFile;
  std::vector<std::string> externalBin;
  bool useLocalToolsDir = false;
};

struct PackageInfo {
  std::string name;
  Version version;
  std::string authors;
  std::string description;
  std::string crateName;  // the build package name
};

struct Manifest {
  std::string productName;
  std::string version;
  std::string identifier;
  std::optional<std::string> mainBinaryName;
  AppSettings app;
  BuildSettings build;
  BundleSettings bundle;
  std::map<std::string, nlohmann::json> plugins;  // plugin group name -> settings; empty
};

// The default window icon: 16 x 16 RGBA, rows top to bottom.
struct Icon {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The fixed-length bundle-type text whose last three letters the installer builder rewrites.
// Read through a volatile pointer so the compiler cannot fold it into a constant.
std::string_view bundle_kind_marker();
// The bundle type named by the marker's last three letters ("nsis" for NSS, ...).
std::string bundle_type();

Manifest build_manifest();
PackageInfo package_info();
Icon default_window_icon();

}  // namespace ordavin::manifest
