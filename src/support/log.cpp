/*
 * Keeps one process-wide sink and passes log records to it. The mutex guards only the shared
 * pointer, and write() calls the sink after releasing it, so a slow sink does not block other
 * threads and may itself call set_sink().
 */
#include "support/log.hpp"

#include <memory>
#include <mutex>
#include <utility>

namespace ordavin::log {
namespace {
std::mutex g_mutex;
// Shared so that a record being written keeps its sink alive while another thread replaces it.
std::shared_ptr<const Sink> g_sink;
}  // namespace

Sink set_sink(Sink sink) {
  std::shared_ptr<const Sink> next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
  std::lock_guard lock(g_mutex);
  std::shared_ptr<const Sink> previous = std::exchange(g_sink, std::move(next));
  return previous ? *previous : Sink{};
}

void write(Level level, std::string_view target, std::string_view message) {
  std::shared_ptr<const Sink> sink;
  {
    std::lock_guard lock(g_mutex);
    sink = g_sink;
  }
  // A record picked up just before a swap can still reach the old sink after set_sink() has
  // returned.
  if (sink) (*sink)(level, target, message);
}

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "?";
}

}  // namespace ordavin::log
