#pragma once
// Path strings in the Linux or the Windows form, worked on as text alone: nothing here reads the
// file system. The Windows form reads both separators and writes "\"; its roots are "C:\", "C:"
// (relative to that drive's current folder), "\\server\share\" and "\".
#include <string>
#include <string_view>
#include <vector>

#include "support/platform.hpp"
#include "support/result.hpp"

namespace ordavin::commands {

namespace paths {

std::string normalize(Platform os, std::string_view path);
std::string join(Platform os, const std::vector<std::string>& parts);
std::string resolve(Platform os, const std::vector<std::string>& parts, std::string_view cwd);
std::string dirname(Platform os, std::string_view path);
std::string basename(Platform os, std::string_view path, std::string_view ext = {});
// The extension without its dot; an error when the name has none.
Result<std::string> extname(Platform os, std::string_view path);
bool is_absolute(Platform os, std::string_view path);

}  // namespace paths

}  // namespace ordavin::commands
