#pragma once
// Fatal errors: an unrecoverable failure of the thread that raises it. The failure report (the
// thread's name, the source location and the message) goes to standard error first; then the
// thread unwinds to its top, where start-up turns it into exit status 101.
#include <source_location>
#include <string>
#include <string_view>

namespace ordavin::app {

inline constexpr int kExitFatal = 101;

struct FatalError {
  std::string message;
};

// The name fatal reports give the calling thread.
void set_thread_report_name(std::string name);
const std::string& thread_report_name();

// Writes the failure report and throws FatalError.
[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

// The report line itself, for tests.
std::string fatal_report(std::string_view thread, std::string_view message, const std::source_location& where);

}  // namespace ordavin::app
