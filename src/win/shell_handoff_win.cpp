// The external open's hand-off to the Windows shell.
#include "win/shell_handoff.hpp"

#include "win/win32.hpp"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "commands/win_cmdline.hpp"

namespace ordavin::host::win {

using commands::quote_windows_argument;

namespace {

static_assert(sizeof(SHELLEXECUTEINFOW) == 112, "the shell expects the 64-bit record");

// A NUL would cut the target short on its way through the C string the shell takes, and the
// shortened target is not the one the open scope approved.
Result<std::wstring> to_shell_text(const std::string& utf8) {
  if (utf8.find('\0') != std::string::npos) return Error{system_error_text(ERROR_INVALID_PARAMETER)};
  return to_utf16(utf8);
}

// The system error a ShellExecute result code (SE_ERR_*, 32 or below) stands for.
DWORD from_shell_code(INT_PTR code) {
  switch (code) {
    case SE_ERR_FNF: return ERROR_FILE_NOT_FOUND;
    case SE_ERR_PNF: return ERROR_PATH_NOT_FOUND;
    case SE_ERR_ACCESSDENIED: return ERROR_ACCESS_DENIED;
    case SE_ERR_OOM: return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_SHARE: return ERROR_SHARING_VIOLATION;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC: return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY: return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND: return ERROR_DLL_NOT_FOUND;
    default: return ERROR_GEN_FAILURE;
  }
}

Status shell_execute(const wchar_t* verb, const std::wstring& file, const wchar_t* parameters, const wchar_t* klass) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = 0;
  info.hwnd = nullptr;
  info.lpVerb = verb;
  info.lpFile = file.c_str();
  info.lpParameters = parameters;
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOWNORMAL;
  info.lpClass = klass;  // not consulted without SEE_MASK_CLASSNAME, set for the record
  if (ShellExecuteExW(&info)) return {};
  DWORD error = GetLastError();
  // Without SEE_MASK_FLAG_NO_UI the shell tells the user about the failure itself, and the
  // message box can leave the thread's last error at 0 (wine does). The shell's own code, left
  // in hInstApp, still says what went wrong; never report a failure as "success".
  if (error == ERROR_SUCCESS) error = from_shell_code(reinterpret_cast<INT_PTR>(info.hInstApp));
  return Error{system_error_text(error)};
}

// Following links: a link to a directory counts as a directory. Any failure (no such file, not a
// path at all, as for a web address) means "not a directory".
bool is_existing_directory(const std::wstring& path) {
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  bool directory = GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CloseHandle(handle);
  return directory;
}

// Opens a file manager window on the directory's parent with the directory selected.
bool show_directory(const std::wstring& path) {
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return false;
  std::wstring full(size, L'\0');
  size = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (size == 0 || size >= full.size()) return false;
  full.resize(size);

  // COM stays initialised on this worker; a thread already in another apartment can still go on.
  HRESULT hr = CoInitialize(nullptr);
  if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) return false;

  PIDLIST_ABSOLUTE list = ILCreateFromPathW(full.c_str());
  if (list == nullptr) return false;
  PCUITEMID_CHILD item = list;
  hr = SHOpenFolderAndSelectItems(list, 1, &item, 0);
  ILFree(list);
  return SUCCEEDED(hr);
}

}  // namespace

Status open_with_system(const std::string& path, const std::optional<std::string>& program) {
  auto target = to_shell_text(path);
  if (!target) return target.error();

  if (program) {
    auto file = to_shell_text(*program);
    if (!file) return file.error();
    // The target travels as exactly one argument: nothing in it can become a further one.
    auto parameters = to_utf16(quote_windows_argument(path));
    if (!parameters) return parameters.error();
    return shell_execute(nullptr, *file, parameters->c_str(), nullptr);
  }

  if (is_existing_directory(*target)) {
    if (show_directory(*target)) return {};
    return shell_execute(L"explore", *target, nullptr, L"folder");
  }
  return shell_execute(nullptr, *target, nullptr, nullptr);
}

}  // namespace ordavin::host::win
