#include "support/log.hpp"

#include <memory>
#include <mutex>
#include <utility>

namespace ordavin::log {

namespace {

std::mutex& sink_mutex() {
  static std::mutex m;
  return m;
}

// Held by shared_ptr so that a record being written keeps its sink alive while another thread
// replaces it.
std::shared_ptr<const Sink>& current_sink() {
  static std::shared_ptr<const Sink> sink;
  return sink;
}

}  // namespace

Sink set_sink(Sink sink) {
  auto next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
  std::lock_guard lock(sink_mutex());
  auto previous = std::exchange(current_sink(), std::move(next));
  return previous ? *previous : Sink{};
}

void write(Level level, std::string_view target, std::string_view message) {
  std::shared_ptr<const Sink> sink;
  {
    std::lock_guard lock(sink_mutex());
    sink = current_sink();
  }
  if (sink) (*sink)(Record{level, target, message});
}

}  // namespace ordavin::log
