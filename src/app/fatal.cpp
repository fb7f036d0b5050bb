#include "app/fatal.hpp"

#include <cstdio>

namespace ordavin::app {
namespace {
thread_local std::string t_report_name = "<unnamed>";

// The file as a path inside the tree. -fmacro-prefix-map takes the tree's own folder off; a
// compiler cache with a base folder hands the compiler the sources relative to the build folder
// instead ("../../src/app/startup.cpp"), and its preprocessed-mode hits keep whichever form the
// first compile saw, so those leading steps up are taken off here.
std::string_view tree_path(std::string_view file) {
  while (file.starts_with("../") || file.starts_with("./")) file.remove_prefix(file.find('/') + 1);
  return file;
}
}  // namespace

void set_thread_report_name(std::string name) { t_report_name = std::move(name); }
const std::string& thread_report_name() { return t_report_name; }

std::string fatal_report(std::string_view thread, std::string_view message, const SourceLocation& where) {
  std::string report = "thread '";
  report += thread;
  report += "' hit a fatal error at ";
  report += tree_path(where.file);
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
