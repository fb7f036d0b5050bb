#pragma once
// The one way src/win includes the Windows headers: Unicode APIs, Vista as the build's
// floor (anything newer is looked up at run time), no min/max macros.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
#ifndef WINVER
#define WINVER 0x0600
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace ordavin::host::win {

// UTF-8 to UTF-16; invalid UTF-8 fails with the system's message for it.
Result<std::wstring> to_utf16(std::string_view utf8);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view utf16);

// "{system message} (os error {code})", the form every Windows failure is reported in.
std::string system_error_text(DWORD code);
// The same for the calling thread's last error.
std::string last_error_text();

// Looks up an export of a system DLL that older Windows versions lack; nullptr when absent.
// `module` must already be loaded (kernel32, user32) or is loaded from the system directory.
FARPROC system_export(const wchar_t* module, const char* name);

// Casts a looked-up export to its function-pointer type.
template <class Fn>
Fn export_as(FARPROC proc) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace ordavin::host::win
