// Started by the shell hand-off in win_checks: writes the arguments it received to the file named
// by ORDAVIN_ARGV_OUT, as parsed by both Windows parsers (CommandLineToArgvW and the C runtime),
// so that the check sees exactly what a program started this way gets.
#include "win/win32.hpp"

#include <shellapi.h>
#include <stdlib.h>

#include <string>

namespace {
std::string join(int count, wchar_t** args) {
  std::string out;
  for (int i = 1; i < count; ++i) {
    out += ordavin::host::win::to_utf8(args[i]);
    out += '\0';
  }
  return out;
}
}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t target[32768];
  DWORD length = GetEnvironmentVariableW(L"ORDAVIN_ARGV_OUT", target, 32768);
  if (length == 0 || length >= 32768) return 2;

  int shell_count = 0;
  wchar_t** shell_args = CommandLineToArgvW(GetCommandLineW(), &shell_count);
  std::string shell = shell_args != nullptr ? join(shell_count, shell_args) : std::string("<none>");
  if (shell_args != nullptr) LocalFree(shell_args);
  std::string crt = join(__argc, __wargv);

  // "count\n" then the arguments, each followed by NUL; "parsers disagree" when they differ.
  std::string report = shell == crt ? std::to_string(__argc - 1) + "\n" + crt : "parsers disagree\n";
  std::wstring partial = std::wstring(target) + L".partial";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  WriteFile(file, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
  CloseHandle(file);
  // Appears whole or not at all for the reader.
  return MoveFileExW(partial.c_str(), target, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
