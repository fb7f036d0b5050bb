/*
 * Supplies the program's compiled-in facts: its manifest with one start window, its package
 * record, its icon and its bundle type. bundle_type() works on the text that bundle_kind_marker()
 * copies out of the executable image. The other functions stand alone and build a new value on
 * each call.
 */
#include "manifest/manifest.hpp"

#include "manifest/identity.hpp"

namespace ordavin::manifest {

namespace data {
extern const std::span<const std::uint8_t> kDefaultWindowIcon;
}

namespace {
// The installer builder finds this text in the finished executable and rewrites its last three
// letters with the kind of package it made.
volatile const char kBundleKindMarker[] = "__ORDAVIN_PACKAGE_KIND__NSS";
}  // namespace

std::string_view bundle_kind_marker() {
  static const std::string copy = [] {
    std::string s;
    // The bound `i + 1` leaves out the terminating zero. The copy is made once, so the returned
    // view stays valid after the call.
    for (std::size_t i = 0; i + 1 < sizeof(kBundleKindMarker); ++i) s += kBundleKindMarker[i];
    return s;
  }();
  return copy;
}

std::string bundle_type() {
  std::string_view marker = bundle_kind_marker();
  // The unpatched marker ends in NSS, which gives "nsis"; letters not listed below give "unknown".
  std::string_view kind = marker.substr(marker.size() - 3);
  if (kind == "DEB") return "deb";
  if (kind == "RPM") return "rpm";
  if (kind == "APP") return "app";
  if (kind == "MSI") return "msi";
  if (kind == "NSS") return "nsis";
  if (kind == "APM") return "appimage";
  return "unknown";
}

Manifest build_manifest() {
  Manifest m;
  m.productName = std::string(identity::kProductName);
  m.version = "1.0.0";
  m.identifier = std::string(identity::kIdentifier);

  WindowRecord main;
  main.label = "main";
  main.url = WebviewUrl{WebviewUrl::Kind::External, std::string(kStartUrl)};
  main.center = true;
  main.width = 1280.0;
  main.height = 860.0;
  main.minWidth = 420.0;
  main.minHeight = 600.0;
  main.title = "Ordavin";
  m.app.windows.push_back(std::move(main));

  m.bundle.active = true;
  m.bundle.icon = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                   "icons/icon.ico"};
  return m;
}

PackageInfo package_info() {
  return PackageInfo{
      .name = std::string(identity::kProductName),
      .version = Version::parse(ORDAVIN_VERSION).value(),
      .authors = "Kestrovan",
      .description = std::string(identity::kDescription),
      .crateName = "ordavin-chat",
  };
}

// The icon only views the bytes, and 16 x 16 pixels of four channels need 1024 of them.
Icon default_window_icon() { return Icon{data::kDefaultWindowIcon, 16, 16}; }

}  // namespace ordavin::manifest
