// Windows command-line quoting: whatever a page sends as an open target (NUL aside, which cannot
// travel in a command line), the started program receives exactly that text as one argument.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/win_cmdline.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view target(reinterpret_cast<const char*>(data), size);
  if (target.find('\0') != std::string_view::npos) return -1;  // refused before quoting
  const std::string quoted = ordavin::commands::quote_windows_argument(target);
  // The shell passes the program name quoted, then the parameters.
  const auto argv = ordavin::commands::split_windows_command_line("\"C:\\Program Files\\prog.exe\" " + quoted);
  if (argv.size() != 2 || argv[0] != "C:\\Program Files\\prog.exe" || argv[1] != target) __builtin_trap();
  // Parameters alone (how ShellExecuteExW receives them) split the same way after any program.
  const auto bare = ordavin::commands::split_windows_command_line("p " + quoted);
  if (bare.size() != 2 || bare[1] != target) __builtin_trap();
  return 0;
}
