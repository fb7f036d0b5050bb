#pragma once
// Fatal errors: an unrecoverable failure of the thread that raises it. The failure report (the
// thread's name, the source location and the message) goes to standard error first; then the
// thread unwinds to its top, where start-up turns it into exit status 101.
#include <string>
#include <string_view>

namespace ordavin::app {

inline constexpr int kExitFatal = 101;

// Where a fatal error was raised. Own type because not every compiler we build with (clang 14
// for the fuzz targets) has std::source_location with this standard library.
struct SourceLocation {
  const char* file = "";
  unsigned line = 0;
  static constexpr SourceLocation current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    return {file, line};
  }
};

struct FatalError {
  std::string message;
};

// The name fatal reports give the calling thread.
void set_thread_report_name(std::string name);
const std::string& thread_report_name();

// Writes the failure report and throws FatalError.
[[noreturn]] void fatal(std::string_view message, SourceLocation where = SourceLocation::current());

// The report line itself, for tests.
std::string fatal_report(std::string_view thread, std::string_view message, const SourceLocation& where);

}  // namespace ordavin::app
