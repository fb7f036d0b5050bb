// A stand-in for the WebView2 loader that reports an installed runtime, so the checks can run
// the program's "runtime present" path. Only the one export the program looks up exists.
#include "win/win32.hpp"

#include <objbase.h>

#include <cwchar>

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
GetAvailableCoreWebView2BrowserVersionString(PCWSTR /*browser_folder*/, LPWSTR* version) {
  static const wchar_t kVersion[] = L"120.0.2210.91";
  if (version == nullptr) return E_POINTER;
  *version = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof kVersion));
  if (*version == nullptr) return E_OUTOFMEMORY;
  std::wmemcpy(*version, kVersion, sizeof kVersion / sizeof kVersion[0]);
  return S_OK;
}
