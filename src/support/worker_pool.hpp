#pragma once
// A small fixed pool of worker threads for asynchronous host commands.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ordavin {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads, std::string name = "ordavin-worker");
  // Lets the running tasks finish, drops the queued ones, joins every thread.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task; false once the pool is stopping.
  bool submit(std::function<void()> task);

  [[nodiscard]] std::size_t size() const { return threads_.size(); }

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace ordavin
