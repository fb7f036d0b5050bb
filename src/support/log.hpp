#pragma once
// The host's diagnostic log. Records go to the installed sink; the program installs none, so by
// default they go nowhere. Writing is safe from any thread.
#include <functional>
#include <string>
#include <string_view>

namespace ordavin::log {

enum class Level { Debug, Warn, Error };

struct Record {
  Level level = Level::Debug;
  std::string_view target;  // the part of the host that wrote it, e.g. "shell"
  std::string_view message;
};

using Sink = std::function<void(const Record&)>;

// Replaces the sink (an empty one drops every record). Returns the previous sink.
Sink set_sink(Sink sink);

void write(Level level, std::string_view target, std::string_view message);

inline void debug(std::string_view target, std::string_view message) { write(Level::Debug, target, message); }
inline void warn(std::string_view target, std::string_view message) { write(Level::Warn, target, message); }
inline void error(std::string_view target, std::string_view message) { write(Level::Error, target, message); }

}  // namespace ordavin::log
