// Checks of the Windows platform layer, run under wine by scripts/test-windows: start-up
// services, the shell hand-off with the quoting table, and the main window. Prints one line per
// check and closes with "N passed, N failed"; the exit status is 0 only when all passed.
#include "win/win32.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.hpp"
#include "win/shell_handoff.hpp"
#include "win/dpi.hpp"
#include "win/host.hpp"
#include "win/main_window.hpp"
#include "host/window_geometry.hpp"
#include "manifest/manifest.hpp"
#include "support/os.hpp"
#include "quoting_cases.hpp"

namespace {

using ordavin::host::win::to_utf16;
using ordavin::host::win::to_utf8;

// Only check() changes these two counters, and the closing line and the exit status are read from
// them. They are plain ints, so check() must be called from the main thread; code that runs on
// another thread stores its values and leaves the judging to the caller.
int g_passed = 0;
int g_failed = 0;

// A failed check is counted and the run goes on, so a caller that cannot continue has to return by
// itself. `detail` is printed only on failure, yet callers build it every time, which is why they
// test for success before they ask for an error message.
void check(bool ok, const std::string& name, const std::string& detail = {}) {
  if (ok) {
    ++g_passed;
    std::printf("ok - %s\n", name.c_str());
  } else {
    ++g_failed;
    std::printf("not ok - %s%s%s\n", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
  }
  // Output to a pipe or file is buffered, so without the flush a crash or hang in a later check
  // would lose the lines already printed.
  std::fflush(stdout);
}

// The result keeps its trailing separator, so callers append a file name directly. A path without
// any separator gives an empty string: npos + 1 wraps to 0.
std::wstring own_directory() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, length);
  return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

// The brackets make leading and trailing spaces visible, and a NUL, which would cut the text short
// in printf's %s, is written as the two characters \0.
std::string quoted_for_log(const std::string& text) {
  std::string out = "[";
  for (char c : text) {
    if (c == '\0') {
      out += "\\0";
    } else {
      out += c;
    }
  }
  return out + "]";
}

// nullopt means the file could not be opened, while an empty file gives an empty string;
// probe_receives relies on this to tell "not there yet" from a report.
std::optional<std::string> read_file(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string data;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) data.append(buffer, got);
  CloseHandle(file);
  return data;
}

// --- start-up services -------------------------------------------------------------------------

using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);

// Describes the calling thread, so it has to run on the thread in question. The function is looked
// up at run time, and a missing export gives nullopt just as a failed call does. The system
// allocates the text, and LocalFree releases it after the copy.
std::optional<std::string> thread_description() {
  auto get = ordavin::host::win::export_as<GetThreadDescriptionFn>(
      ordavin::host::win::system_export(L"kernel32.dll", "GetThreadDescription"));
  if (get == nullptr) return std::nullopt;
  PWSTR text = nullptr;
  if (FAILED(get(GetCurrentThread(), &text)) || text == nullptr) return std::nullopt;
  std::string result = to_utf8(text);
  LocalFree(text);
  return result;
}

void check_startup_services() {
  check(ordavin::support::current_thread_stack_reserve() == 0x100000, "the main thread reserves 1 MiB of stack",
        std::to_string(ordavin::support::current_thread_stack_reserve()));

  std::size_t reserve = 0;
  std::optional<std::string> name;
  // Both values describe the thread that asks, so they are taken inside the body and stored in
  // locals of this function. The checks below read them straight after the call, which therefore
  // must not return before the body has ended.
  ordavin::Status ran = ordavin::support::run_on_thread(ordavin::app::kContextThreadName, ordavin::app::kContextThreadStack,
                                                    [&] {
                                                      reserve = ordavin::support::current_thread_stack_reserve();
                                                      name = thread_description();
                                                    });
  check(ran.ok(), "the context thread starts", ran.ok() ? "" : ran.message());
  // 8388608 is 8 * 1024 * 1024. If the body never ran, `reserve` is still 0 and `name` still
  // empty, so this check and the next one fail as well.
  check(reserve == 8388608, "the context thread reserves exactly 8 MiB of stack", std::to_string(reserve));
  check(name == std::string(ordavin::app::kContextThreadName), "the context thread carries its name",
        name ? *name : "no description");

  // Both buffers start as zeros, so a call that reports success without writing is caught by the
  // zero test or by a != b. Two honest fills of 64 bytes being equal is too unlikely to matter.
  std::array<std::uint8_t, 64> a{}, b{};
  ordavin::Status first = ordavin::support::os_random(a);
  ordavin::Status second = ordavin::support::os_random(b);
  bool all_zero = true;
  for (auto byte : a) all_zero = all_zero && byte == 0;
  check(first.ok() && second.ok() && a != b && !all_zero, "the system's random source fills buffers",
        first.ok() ? (second.ok() ? "" : second.message()) : first.message());
}

// --- the shell hand-off ------------------------------------------------------------------------

// Hands `target` to the probe as the program's argument and returns what the probe received.
std::optional<std::string> probe_receives(const std::string& target, const std::wstring& probe, const std::wstring& out,
                                          std::string& error) {
  // The report of the previous row has the same path; left in place, it would be read at once as
  // the answer for this target.
  DeleteFileW(out.c_str());
  ordavin::Status opened = ordavin::host::win::open_with_system(target, to_utf8(probe));
  if (!opened) {
    error = opened.message();
    return std::nullopt;
  }
  // The shell does not wait for the program; the probe writes its report in one step.
  for (int waited = 0; waited < 300; ++waited) {
    // Failing to open the file is normal while the probe starts. The probe writes under a
    // ".partial" name and renames it, so a file found here is complete. 300 tries of 50 ms make
    // the 15 s of the message below.
    if (auto data = read_file(out)) return data;
    Sleep(50);
  }
  error = "the probe wrote nothing within 15 s";
  return std::nullopt;
}

// Runs the hand-off on a worker, as the command does, and closes the message box the shell shows
// for a failure; `dialog` gets its title and text.
ordavin::Status open_dismissing_the_shell_message(const std::string& target, const std::optional<std::string>& program,
                                                  std::string& dialog) {
  // Stays as it is when the call returns without a dialog having been found.
  dialog = "none shown";
  ordavin::Status result;
  // 0 is no valid thread id, so the loop below can wait for a nonzero value before it looks for
  // windows of that thread.
  std::atomic<DWORD> worker_id{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    worker_id = GetCurrentThreadId();
    result = ordavin::host::win::open_with_system(target, program);
    done = true;
  });
  while (worker_id == 0) Sleep(1);
  // Ends when a dialog was answered, when the worker is done, or after about 15 s of 50 ms steps.
  for (int waited = 0; waited < 300 && !done; ++waited) {
    struct Search {
      HWND found;
    } search{nullptr};
    // The callback has no captures, so that it converts to a plain function pointer, and gets
    // `search` through the LPARAM. "#32770" is the window class of dialog boxes. A dialog still
    // hidden is passed over and found in a later round; returning FALSE stops at the first match.
    EnumThreadWindows(
        worker_id.load(),
        [](HWND hwnd, LPARAM param) -> BOOL {
          wchar_t cls[16]{};
          GetClassNameW(hwnd, cls, 16);
          if (std::wstring(cls) != L"#32770" || !IsWindowVisible(hwnd)) return TRUE;
          reinterpret_cast<Search*>(param)->found = hwnd;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) {
      // The texts are read before the dialog is answered, since its windows are gone afterwards.
      // Static controls without text, such as one that holds an icon, are skipped; a title "T" and
      // one line "B" give "T / B".
      wchar_t text[512]{};
      GetWindowTextW(search.found, text, 512);
      dialog = to_utf8(text);
      HWND body = FindWindowExW(search.found, nullptr, L"Static", nullptr);
      while (body != nullptr) {
        wchar_t line[512]{};
        std::string part = GetWindowTextW(body, line, 512) > 0 ? to_utf8(line) : std::string();
        while (!part.empty() && (part.back() == '\n' || part.back() == '\r')) part.pop_back();
        if (!part.empty()) dialog += " / " + part;
        body = FindWindowExW(search.found, body, L"Static", nullptr);
      }
      // Acts like a press of the OK button. Posting does not wait for the dialog to handle it; the
      // join below waits until the shell's call has returned.
      PostMessageW(search.found, WM_COMMAND, IDOK, 0);
      break;
    }
    Sleep(50);
  }
  // `result` is not atomic and the worker holds references to locals here, so the join must come
  // before the return.
  worker.join();
  return result;
}

// The variable is set before the first launch because the probe inherits it from this process's
// environment and takes the path of its report from it.
void check_shell_handoff() {
  const std::wstring dir = own_directory();
  const std::wstring probe = dir + L"argv_probe.exe";
  const std::wstring out = dir + L"argv_probe.out";
  SetEnvironmentVariableW(L"ORDAVIN_ARGV_OUT", out.c_str());

  for (const auto& row : ordavin::testing::kQuotingCases) {
    std::string error;
    std::optional<std::string> got = probe_receives(std::string(row.target), probe, out, error);
    // The probe reports the count, a newline and each argument with a NUL after it. An empty
    // target must therefore give "1\n\0"; a lost argument would show count 0 and a split one 2 or
    // more. The NUL is added as a char, because the literal "\0" would append nothing.
    std::string expected = "1\n" + std::string(row.target) + '\0';
    check(got == expected, "a program receives the target as exactly one argument: " + std::string(row.name),
          got ? "got " + quoted_for_log(*got) + ", expected " + quoted_for_log(expected) : error);
  }
  DeleteFileW(out.c_str());

  // With no flags the shell tells the user about a failure itself, and the call returns once that
  // message is dismissed.
  std::string dialog;
  ordavin::Status no_program = open_dismissing_the_shell_message("https://a.example/", "ordavin-no-such-program", dialog);
  // The suffix " (os error 2)" has 13 characters, so a size above 14 asks for at least two
  // characters of message text before it. Code 2 is the system's "file not found".
  check(!no_program.ok() && no_program.message().ends_with(" (os error 2)") && no_program.message().size() > 14,
        "a program that cannot be found fails with the system's message and code",
        no_program.ok() ? "it succeeded" : no_program.message());
  // Lines that start with "#" are notes and count neither as passed nor as failed; the dialog's
  // wording is shown but not checked.
  std::printf("# %s; the shell's message: %s\n", no_program.message().c_str(), dialog.c_str());

  std::string missing_file = to_utf8(dir) + "no-such-file.ordavin-test";
  ordavin::Status no_file = open_dismissing_the_shell_message(missing_file, std::nullopt, dialog);
  check(!no_file.ok() && no_file.message().ends_with(" (os error 2)"),
        "a target without a handler fails with the system's message and code",
        no_file.ok() ? "it succeeded" : no_file.message());
  std::printf("# %s; the shell's message: %s\n", no_file.message().c_str(), dialog.c_str());

  // The length 24 is 19 characters of address, the NUL and the 4 of ".exe"; without it the string
  // would end at the NUL. Nothing here dismisses a message box, so the call has to fail without
  // showing one. Code 87 is "invalid parameter".
  ordavin::Status nul = ordavin::host::win::open_with_system(std::string("https://ab.example/\0.exe", 24), std::nullopt);
  check(!nul.ok() && nul.message().ends_with(" (os error 87)"), "a target with a NUL character is refused",
        nul.ok() ? "it succeeded" : nul.message());
}

// --- the main window ---------------------------------------------------------------------------

SIZE client_size(HWND hwnd) {
  // A client rectangle starts at 0,0, so right and bottom are already its width and height.
  RECT rect{};
  GetClientRect(hwnd, &rect);
  return SIZE{rect.right, rect.bottom};
}

std::string size_text(SIZE size) { return std::to_string(size.cx) + "x" + std::to_string(size.cy); }

// The icon's pixels as RGBA rows, top to bottom.
std::vector<std::uint8_t> icon_rgba(HICON icon, int side) {
  // GetIconInfo hands out copies of the two bitmaps, which are deleted below; the icon itself
  // stays with its owner. Failures give an empty vector.
  ICONINFO info{};
  if (icon == nullptr || !GetIconInfo(icon, &info)) return {};
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = side;
  // A negative height asks for the rows from top to bottom; a positive one would give them bottom
  // up.
  format.bmiHeader.biHeight = -side;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4);
  HDC screen = GetDC(nullptr);
  int lines = GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(side), bgra.data(), &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  if (lines != side) return {};
  // GetDIBits delivers blue, green, red, alpha; swapping bytes 0 and 2 turns 10 20 30 FF into 30
  // 20 10 FF.
  for (std::size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  return bgra;
}

// The steps build on each other: hidden, shown, measured at the first size, shrunk, closed.
// `client` and the frame sizes belong to the first size, so they must be taken before the resize.
void check_main_window() {
  // Has to come before the first window and the first measurement, or the system may report scaled
  // coordinates instead of real pixels.
  ordavin::host::win::become_dpi_aware();
  const ordavin::manifest::Manifest manifest = ordavin::manifest::build_manifest();
  const ordavin::manifest::WindowRecord& record = manifest.app.windows.at(0);
  const ordavin::manifest::Icon icon = ordavin::manifest::default_window_icon();

  auto created = ordavin::host::win::MainWindow::create(record, icon);
  check(created.ok(), "the main window is created from the window record", created.ok() ? "" : created.message());
  if (!created) return;
  auto& window = *created.value();
  HWND hwnd = window.hwnd();

  HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY);
  const double scale = ordavin::host::win::scale_of(ordavin::host::win::monitor_dpi(monitor));
  auto physical = [&](double logical) { return static_cast<LONG>(ordavin::host::to_physical(logical, scale)); };
  std::printf("# monitor scale %.2f\n", scale);

  check(!IsWindowVisible(hwnd), "the window stays hidden until its web view exists");
  window.show();
  check(IsWindowVisible(hwnd) != 0, "the window is shown");

  SIZE client = client_size(hwnd);
  RECT outer{};
  GetWindowRect(hwnd, &outer);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(monitor, &info);
  const RECT& work = info.rcWork;
  // Each way on its own: 1280 x 860 logical pixels where the window with its frame fits the work
  // area; else exactly as large as the work area, unless that is below the minimum.
  const LONG frame_width = (outer.right - outer.left) - client.cx;
  // The frame is measured as outer size minus client size, so it includes the title bar. The
  // record gives client sizes, while the work area limits the outer size; the frame converts
  // between them.
  const LONG frame_height = (outer.bottom - outer.top) - client.cy;
  const bool fits_across = physical(1280) + frame_width <= work.right - work.left;
  const bool fits_down = physical(860) + frame_height <= work.bottom - work.top;
  // The least size the user may give the window: 420 x 600 logical pixels, each way capped where
  // the window with its frame does not fit the work area (200 % on 1080 lines: 1200 does not).
  const LONG least_width = std::min(physical(420), (work.right - work.left) - frame_width);
  // With 1040 usable lines, a 40-pixel frame and 200 % scale this is min(1200, 1000) = 1000.
  const LONG least_height = std::min(physical(600), (work.bottom - work.top) - frame_height);
  // `size` is a client size and `outer_size` includes the frame. In the example above 860 logical
  // pixels are 1720 and do not fit, so the window must be 1040 high outside; its client height of
  // 1000 is then just at the minimum.
  auto sized = [](bool fits, LONG size, LONG wanted, LONG outer_size, LONG room, LONG minimum) {
    return fits ? size == wanted : (outer_size == room && size >= minimum) || size == minimum;
  };
  std::printf("# client area %s, frame %ldx%ld\n", size_text(client).c_str(), frame_width, frame_height);
  std::printf("# the record's size fits the work area: %s\n", fits_across && fits_down ? "yes" : "no");
  check(sized(fits_across, client.cx, physical(1280), outer.right - outer.left, work.right - work.left, least_width) &&
            sized(fits_down, client.cy, physical(860), outer.bottom - outer.top, work.bottom - work.top, least_height),
        "the client area is 1280 x 860 logical pixels at the monitor's scale, or the largest that fits the work area",
        size_text(client));
  check(outer.left >= work.left && outer.top >= work.top && outer.right <= work.right && outer.bottom <= work.bottom,
        "the whole window, frame and all, is on the work area",
        std::to_string(outer.right - outer.left) + "x" + std::to_string(outer.bottom - outer.top));
  // Centred on each axis where the window fits; pinned to the top or left edge where it does not.
  auto centred = [](long start, long end, long area_start, long area_end) {
    if (end - start > area_end - area_start) return start == area_start;
    // Twice the distance between the two centres, which avoids halving. One pixel either way is
    // allowed for an odd remainder: on an area of 0 to 1920 a window 1301 wide may start at 309
    // (offset -1) or 310 (offset 1).
    long offset = (start + end) - (area_start + area_end);
    return offset >= -1 && offset <= 1;
  };
  check(centred(outer.left, outer.right, work.left, work.right) && centred(outer.top, outer.bottom, work.top, work.bottom),
        "the window is centred on the monitor's work area",
        "window " + std::to_string(outer.left) + "," + std::to_string(outer.top) + "-" + std::to_string(outer.right) +
            "," + std::to_string(outer.bottom) + " work " + std::to_string(work.left) + "," + std::to_string(work.top) +
            "-" + std::to_string(work.right) + "," + std::to_string(work.bottom));

  wchar_t title[64]{};
  GetWindowTextW(hwnd, title, 64);
  check(std::wstring(title) == L"Ordavin", "the title is the record's", to_utf8(title));

  check(client_size(window.webview_host()).cx == client.cx && client_size(window.webview_host()).cy == client.cy,
        "the web view host fills the client area", size_text(client_size(window.webview_host())));

  // Sizing below the minimum is held at 420 x 600 logical pixels (capped at the work area), and
  // the web view host follows.
  SetWindowPos(hwnd, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The window belongs to this thread, so SetWindowPos has delivered its size messages before it
  // returns and the sizes can be read without a message loop.
  SIZE smallest = client_size(hwnd);
  std::printf("# smallest client area %s\n", size_text(smallest).c_str());
  check(smallest.cx == least_width && smallest.cy == least_height,
        "the window cannot be made smaller than 420 x 600 logical pixels, or the work area where that does not fit",
        size_text(smallest) + " (least " + std::to_string(least_width) + "x" + std::to_string(least_height) + ")");
  SIZE host = client_size(window.webview_host());
  check(host.cx == smallest.cx && host.cy == smallest.cy, "the web view host follows a resize", size_text(host));

  auto small_icon = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0));
  // Side 16 gives 16 * 16 * 4 = 1024 bytes. The sizes are compared first, so std::equal cannot run
  // past the end of the icon's data.
  std::vector<std::uint8_t> pixels = icon_rgba(small_icon, 16);
  check(pixels.size() == icon.rgba.size() && std::equal(pixels.begin(), pixels.end(), icon.rgba.begin()),
        "the window icon is the default window icon, pixel for pixel",
        pixels.empty() ? "no icon" : std::to_string(pixels.size()) + " bytes");

  // Closing the last window ends the message loop with status 0.
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  // The posted WM_CLOSE waits in this thread's queue until the loop takes it. This comes last
  // because the window is gone afterwards; only the `window` object lives on in `created` and can
  // still be asked for its handle.
  int status = ordavin::host::win::run_message_loop();
  check(status == 0 && ordavin::host::win::MainWindow::open_windows() == 0 && window.hwnd() == nullptr,
        "closing the last window ends the message loop with status 0", std::to_string(status));
}

}  // namespace

// Prints the title and the controls of the first visible task dialog titled "Error" of another
// process, one "class: text" line each, for the runtime-missing dialog check.
int read_dialog() {
  HWND dialog = nullptr;
  // Up to 200 tries of 50 ms, about 10 s, for the other process to bring up its dialog.
  for (int waited = 0; waited < 200 && dialog == nullptr; ++waited) {
    dialog = FindWindowW(L"#32770", L"Error");
    if (dialog == nullptr) Sleep(50);
  }
  if (dialog == nullptr) {
    std::printf("no dialog\n");
    return 1;
  }
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM) -> BOOL {
        wchar_t cls[64]{};
        GetClassNameW(child, cls, 64);
        // One character more than the reported length leaves room for the terminating NUL; the
        // resize then cuts the text to what was really copied.
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
        std::string line = to_utf8(cls) + ": " + to_utf8(text);
        // A text of several lines would break the "one line per control" output, so its newlines
        // become "|".
        for (char& c : line) {
          if (c == '\n') c = '|';
        }
        std::printf("%s\n", line.c_str());
        return TRUE;
      },
      0);
  std::fflush(stdout);
  return 0;
}

int wmain(int argc, wchar_t** argv) {
  // --read-dialog runs no checks and prints no totals; its exit status says only whether a dialog
  // was found.
  std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"--read-dialog") return read_dialog();
  // --window-only: just the window checks, for a second run at another display scale.
  if (mode != L"--window-only") {
    check_startup_services();
    check_shell_handoff();
  }
  check_main_window();
  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
