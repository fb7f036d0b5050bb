#pragma once
// The host's log facility. Records carry a level, a target (the emitting component) and a
// message. The program installs no sink, so records go nowhere; tests and tools may install one.
#include <functional>
#include <string_view>

namespace ordavin::log {

enum class Level { Error, Warn, Info, Debug, Trace };

using Sink = std::function<void(Level level, std::string_view target, std::string_view message)>;

// Replaces the sink (an empty function removes it). Returns the previous one. Thread-safe.
Sink set_sink(Sink sink);

// Hands one record to the sink, if any. Thread-safe; the sink runs on the calling thread.
void write(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view target, std::string_view message) { write(Level::Error, target, message); }
inline void warn(std::string_view target, std::string_view message) { write(Level::Warn, target, message); }
inline void debug(std::string_view target, std::string_view message) { write(Level::Debug, target, message); }

std::string_view level_name(Level level);

}  // namespace ordavin::log
