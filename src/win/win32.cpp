/*
 * Converts text between UTF-8 and UTF-16, words Windows error codes, and looks up system DLL
 * exports at run time. A failed to_utf16 carries a system_error_text message, which is itself
 * built with to_utf8; to_utf8 signals failure only by an empty string, and the message then falls
 * back to fixed wording.
 */
#include "win/win32.hpp"

#include <climits>

namespace ordavin::host::win {

Result<std::wstring> to_utf16(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  if (utf8.size() > static_cast<std::size_t>(INT_MAX)) return Error{system_error_text(ERROR_INVALID_PARAMETER)};
  const int in_size = static_cast<int>(utf8.size());
  // The first call only measures. With an explicit length no terminator is counted: the two bytes
  // of "é" give size 1.
  int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in_size, nullptr, 0);
  if (size <= 0) return Error{last_error_text()};
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in_size, out.data(), size);
  return out;
}

std::string to_utf8(std::wstring_view utf16) {
  if (utf16.empty() || utf16.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int in_size = static_cast<int>(utf16.size());
  int size = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), in_size, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), in_size, out.data(), size, nullptr, nullptr);
  return out;
}

std::string system_error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  // Inserts such as %1 stay as they are, since no arguments are passed for them.
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (length != 0 && buffer != nullptr) {
    std::wstring_view text(buffer, length);
    // Code 5, "Access is denied.\r\n", ends up as "Access is denied. (os error 5)" on one line.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
      text.remove_suffix(1);
    }
    message = to_utf8(text);
  }
  // Freed only now because `text` points into this buffer.
  if (buffer != nullptr) LocalFree(buffer);
  if (message.empty()) message = "Unknown error";
  return message + " (os error " + std::to_string(code) + ")";
}

std::string last_error_text() { return system_error_text(GetLastError()); }

FARPROC system_export(const wchar_t* module, const char* name) {
  HMODULE handle = GetModuleHandleW(module);
  if (handle == nullptr) {
    // Loaded by full path from the system directory, so a DLL of the same name elsewhere on the
    // search path is never picked up.
    wchar_t dir[MAX_PATH];
    UINT length = GetSystemDirectoryW(dir, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, with no path written.
    if (length == 0 || length >= MAX_PATH) return nullptr;
    std::wstring path(dir, length);
    path += L'\\';
    path += module;
    handle = LoadLibraryW(path.c_str());
    if (handle == nullptr) return nullptr;
  }
  // The loaded module is never released, so callers may keep the pointer in a static.
  return GetProcAddress(handle, name);
}

}  // namespace ordavin::host::win
