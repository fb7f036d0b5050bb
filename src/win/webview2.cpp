#include "win/webview2.hpp"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <cwchar>
#include <utility>

namespace ordavin::host::win {

namespace {
// The loader's version query: (browser folder or null, out version string freed with
// CoTaskMemFree) -> HRESULT.
using GetAvailableBrowserVersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);

// The directory of this executable, with its trailing separator.
std::wstring executable_dir() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

HRESULT CALLBACK dialog_callback(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED) {
    ShellExecuteW(nullptr, nullptr, reinterpret_cast<LPCWSTR>(lparam), nullptr, nullptr, SW_SHOWNORMAL);
  }
  return S_OK;  // the dialog stays open after a link
}
}  // namespace

std::optional<std::string> registered_runtime_version() {
  // The runtime's client registration with the Edge updater: per machine (as a 32-bit program's
  // registration on 64-bit Windows, or natively), then per user. A version that is missing, empty
  // or "0.0.0.0" means no runtime.
  static const wchar_t kClient[] = L"Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
  const std::pair<HKEY, std::wstring> keys[] = {
      {HKEY_LOCAL_MACHINE, std::wstring(L"SOFTWARE\\WOW6432Node\\") + kClient},
      {HKEY_LOCAL_MACHINE, std::wstring(L"SOFTWARE\\") + kClient},
      {HKEY_CURRENT_USER, std::wstring(L"Software\\") + kClient},
  };
  for (const auto& [root, path] : keys) {
    DWORD bytes = 0;
    if (RegGetValueW(root, path.c_str(), L"pv", RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS) continue;
    std::wstring version(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(version.size() * sizeof(wchar_t));
    if (RegGetValueW(root, path.c_str(), L"pv", RRF_RT_REG_SZ, nullptr, version.data(), &bytes) != ERROR_SUCCESS) {
      continue;
    }
    version.resize(std::wcslen(version.c_str()));
    if (!version.empty() && version != L"0.0.0.0") return to_utf8(version);
  }
  return std::nullopt;
}

std::optional<std::string> installed_runtime_version() {
  if (auto registered = registered_runtime_version()) return registered;
  // A loader beside the executable may know of a runtime the updater does not. It is loaded by
  // full path from the executable's own directory, never through the search path.
  std::wstring dir = executable_dir();
  if (dir.empty()) return std::nullopt;
  HMODULE loader = LoadLibraryW((dir + L"WebView2Loader.dll").c_str());
  if (loader == nullptr) return std::nullopt;
  std::optional<std::string> version;
  auto query = export_as<GetAvailableBrowserVersionFn>(GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString"));
  if (query != nullptr) {
    LPWSTR text = nullptr;
    if (SUCCEEDED(query(nullptr, &text)) && text != nullptr) version = to_utf8(text);
    if (text != nullptr) CoTaskMemFree(text);
  }
  FreeLibrary(loader);
  return version;
}

void show_runtime_missing_dialog() {
  const std::wstring link = kRuntimeDownloadPage;
  const std::wstring content = L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from <A href=\"" +
                               link + L"\">" + link +
                               L"</A>\n\nYou may have it installed on another user account, but it is not available for this one.";
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = nullptr;
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = content.c_str();
  config.pfCallback = dialog_callback;
  // The dialog's own failure changes nothing: start-up fails with the same error either way.
  (void)TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

Status create_webview(MainWindow& /*window*/, const manifest::WindowRecord& /*record*/) {
  std::optional<std::string> version = installed_runtime_version();
  if (!version) {
    show_runtime_missing_dialog();
    return Error{kRuntimeMissing};
  }
  return Error{"the WebView2 runtime " + *version +
               " is installed, but this build of Ordavin has no binding for its interfaces and cannot create a web "
               "view with it"};
}

}  // namespace ordavin::host::win
