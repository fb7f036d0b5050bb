#pragma once
// The window record: the description of one window and its web view.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "support/result.hpp"

namespace ordavin::manifest {

// Where a web view points: a path inside the local origin, an external URL, or a URL of a
// custom scheme.
struct WebviewUrl {
  enum class Kind { App, External, CustomProtocol };
  Kind kind = Kind::App;
  std::string value = "index.html";
  bool operator==(const WebviewUrl&) const = default;
};

struct Margin {
  double width = 0;
  double height = 0;
  bool operator==(const Margin&) const = default;
};
// `preventOverflow`: true/false, or a margin to keep from the monitor's edges.
using PreventOverflow = std::variant<bool, Margin>;

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

struct Position {
  double x = 0;
  double y = 0;
  bool operator==(const Position&) const = default;
};

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Color&) const = default;
};

// Window effects as a page describes them; carried, not applied on this platform.
struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Color> color;
  bool operator==(const WindowEffects&) const = default;
};

inline constexpr const char* kDefaultTitle = "Ordavin App";

// Keys in the record's declaration order, with their defaults.
struct WindowRecord {
  std::string label = "main";
  bool create = true;
  WebviewUrl url;
  std::optional<std::string> userAgent;
  bool dragDropEnabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800.0;
  double height = 600.0;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  std::optional<PreventOverflow> preventOverflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = kDefaultTitle;
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool alwaysOnBottom = false;
  bool alwaysOnTop = false;
  bool visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  std::optional<std::string> windowClassname;
  std::optional<Theme> theme;
  TitleBarStyle titleBarStyle = TitleBarStyle::Visible;
  std::optional<Position> trafficLightPosition;
  bool hiddenTitle = false;
  bool acceptFirstMouse = false;
  std::optional<std::string> tabbingIdentifier;
  std::optional<std::string> additionalBrowserArgs;
  bool shadow = true;
  std::optional<WindowEffects> windowEffects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxyUrl;
  bool zoomHotkeysEnabled = false;
  bool browserExtensionsEnabled = false;
  bool useHttpsScheme = false;
  std::optional<bool> devtools;
  std::optional<Color> backgroundColor;
  std::optional<BackgroundThrottling> backgroundThrottling;
  bool javascriptDisabled = false;
  bool allowLinkPreview = true;
  bool disableInputAccessoryView = false;
  std::optional<std::string> dataDirectory;
  std::optional<std::array<std::uint8_t, 16>> dataStoreIdentifier;
  ScrollBarStyle scrollBarStyle = ScrollBarStyle::Default;
  std::optional<std::string> activityName;
  std::optional<std::string> createdByActivityName;
  std::optional<std::string> requestedBySceneIdentifier;
  bool generalAutofillEnabled = true;

  bool operator==(const WindowRecord&) const = default;
};

// Every spelling a page may use for a key, in declaration order: the camel-case key, its
// kebab-case twin for keys of more than one word (not `windowClassname`), and
// `disable_input_accessory_view`.
const std::vector<std::string>& accepted_window_keys();

// Reads a window record from the JSON object a page sent. Missing keys take their defaults;
// an unknown or repeated key, or a value of the wrong type, is an error.
Result<WindowRecord> read_window_record(const nlohmann::json& object);
// The same from JSON text; repeated keys are only detectable here, before the text becomes an
// object.
Result<WindowRecord> read_window_record_text(std::string_view json_text);

}  // namespace ordavin::manifest
