#pragma once
// The WebView2 runtime: found through its loader, WebView2Loader.dll beside the executable,
// which is loaded at run time and asked for the installed browser version.
#include <optional>
#include <string>

#include "host/win/main_window.hpp"

namespace ordavin::host::win {

inline constexpr const char* kRuntimeMissing = "Could not find the webview runtime, make sure it is installed";
inline constexpr const wchar_t* kRuntimeDownloadPage = L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// The version of the installed runtime, or nothing when there is no loader or the loader finds
// no runtime.
std::optional<std::string> installed_runtime_version();

// The runtime-missing dialog: a task dialog without owner; its link opens the download page with
// the system's default handler while the dialog stays open. Returns when the user closes it.
void show_runtime_missing_dialog();

// Creates the web view of `window`. Without a runtime the user is told so first and the error is
// kRuntimeMissing. This build carries no binding for the runtime's interfaces, so with a runtime
// present it fails too, with an error that says so.
Status create_webview(MainWindow& window, const manifest::WindowRecord& record);

}  // namespace ordavin::host::win
