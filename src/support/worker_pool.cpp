/*
 * Runs submitted tasks on a fixed set of threads that share one queue, with mutex_ guarding queue_
 * and stopping_. Tasks are started in the order they were queued, and once stopping_ is set, idle
 * workers wake and leave.
 */
#include "support/worker_pool.hpp"

#include "support/os.hpp"

namespace ordavin {

WorkerPool::WorkerPool(std::size_t threads, std::string name) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([this, thread_name = name + "-" + std::to_string(i)] {
      support::set_current_thread_name(thread_name);
      run();
    });
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

bool WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void WorkerPool::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs without the lock, so other workers can take tasks meanwhile and the task itself may
    // call submit.
    task();
  }
}

}  // namespace ordavin
