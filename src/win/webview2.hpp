#pragma once
// The WebView2 runtime: found the documented way, through its client registration with the Edge
// updater in the registry, or through a loader (WebView2Loader.dll) beside the executable.
#include <optional>
#include <string>

#include "win/main_window.hpp"

namespace ordavin::host::win {

inline constexpr const char* kRuntimeMissing = "Could not find the webview runtime, make sure it is installed";
inline constexpr const wchar_t* kRuntimeDownloadPage = L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// The version the runtime's registration gives (HKLM, 64-bit and 32-bit views, then HKCU):
// `pv` under SOFTWARE\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5};
// nothing when no registration holds a version other than "0.0.0.0".
std::optional<std::string> registered_runtime_version();

// The version of the installed runtime: the registered one, else what a loader beside the
// executable reports; nothing when neither knows of a runtime.
std::optional<std::string> installed_runtime_version();

// The runtime-missing dialog: a task dialog without owner; its link opens the download page with
// the system's default handler while the dialog stays open. Returns when the user closes it.
void show_runtime_missing_dialog();

// Creates the web view of `window`. Without a runtime the user is told so first and the error is
// kRuntimeMissing. This build carries no binding for the runtime's interfaces, so with a runtime
// present it fails too, with an error that says so.
Status create_webview(MainWindow& window, const manifest::WindowRecord& record);

}  // namespace ordavin::host::win
