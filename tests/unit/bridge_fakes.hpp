/*
 * Replaces the web view, the UI-thread queue and the runtime with in-memory versions whose effects
 * a test can inspect. Scripts sent to the view are recorded, not run. Tasks posted through the
 * runtime wait in its queue until the test drains it, so the test decides when posted work
 * happens. Inserting an id in `ended` ends that document: is_current turns false for it and its
 * later scripts are dropped.
 */
#pragma once
// Small stand-ins for the platform layer in bridge tests.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/hooks.hpp"

namespace ordavin::testing {

class FakeWebview : public host::Webview {
 public:
  FakeWebview(std::string label = "main", std::string window = "main") : label_(std::move(label)), window_(std::move(window)) {}
  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return window_; }
  // Every document is current until the test ends it.
  void eval_in(const host::DocumentId& document, std::string script) override {
    // Returning before either push keeps `evaluated` and `evaluated_in` the same length, so index
    // i in both describes one call.
    if (!is_current(document)) return;
    evaluated_in.push_back(document);
    evaluated.push_back(std::move(script));
  }
  bool is_current(const host::DocumentId& document) const override { return !ended.contains(document); }
  std::string url() const override { return "ordavin://localhost/"; }
  host::PhysicalPosition position() const override { return {3, 4}; }
  host::PhysicalSize size() const override { return {640, 480}; }
  std::shared_ptr<host::Window> window() const override { return nullptr; }
  const std::string& window_origin() const override { return origin_; }

  std::vector<std::string> evaluated;
  std::vector<host::DocumentId> evaluated_in;  // the document of each eval_in, in order
  std::set<host::DocumentId> ended;

 private:
  std::string label_, window_, origin_ = "ordavin://localhost";
};

// A UI-thread queue that the test drains by hand.
struct ManualUiQueue {
  std::mutex mutex;
  // Guarded by `mutex`, so worker threads can post while the test thread polls or drains.
  std::deque<std::function<void()>> tasks;
  void post(std::function<void()> task) {
    std::lock_guard lock(mutex);
    tasks.push_back(std::move(task));
  }
  std::size_t pending() {
    std::lock_guard lock(mutex);
    return tasks.size();
  }
  // Runs tasks in posting order until the queue is empty and returns how many ran. A task posted
  // by a running task is run and counted too.
  std::size_t drain() {
    std::size_t n = 0;
    for (;;) {
      std::function<void()> task;
      {
        // The lock ends with this block, before the task runs. std::mutex is not recursive, so a
        // task that posts would otherwise block on its own queue.
        std::lock_guard lock(mutex);
        if (tasks.empty()) return n;
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      task();
      ++n;
    }
  }
};

// A runtime with one web view, `main`, and no windows; posted tasks wait in `ui`.
class FakeRuntime : public host::Runtime {
 public:
  void post(std::function<void()> task) override { ui.post(std::move(task)); }
  std::vector<std::shared_ptr<host::Window>> windows() const override { return {}; }
  std::vector<std::shared_ptr<host::Webview>> webviews() const override { return {main_view}; }
  std::shared_ptr<host::Window> window(const std::string&) const override { return nullptr; }
  std::shared_ptr<host::Webview> webview(const std::string& label) const override {
    return label == main_view->label() ? main_view : nullptr;
  }
  void destroy_window(const std::string&) override {}

  ManualUiQueue ui;
  std::shared_ptr<FakeWebview> main_view = std::make_shared<FakeWebview>();
};

}  // namespace ordavin::testing
