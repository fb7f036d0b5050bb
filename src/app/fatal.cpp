#include "app/fatal.hpp"

#include <cstdio>

namespace ordavin::app {
namespace {
thread_local std::string t_report_name = "<unnamed>";

}  // namespace

void set_thread_report_name(std::string name) { t_report_name = std::move(name); }
const std::string& thread_report_name() { return t_report_name; }

std::string fatal_report(std::string_view thread, std::string_view message, const SourceLocation& where) {
  std::string report = "thread '";
  report += thread;
  report += "' hit a fatal error at ";
  report += where.file;  // relative to the tree: see -fmacro-prefix-map
  report += ':' + std::to_string(where.line) + ":\n";
  report += message;
  report += '\n';
  return report;
}

void fatal(std::string_view message, SourceLocation where) {
  std::string report = fatal_report(t_report_name, message, where);
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
  throw FatalError{std::string(message)};
}

}  // namespace ordavin::app
