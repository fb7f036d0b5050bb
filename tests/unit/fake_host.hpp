/*
 * Replaces the platform's web views and windows in unit tests, so that delivery can be checked as
 * plain strings. The hub's scripts arrive through eval_in, which skips ended documents, records
 * document and script and then runs on_eval; the test reads or clears the public fields. Nothing
 * here takes a lock, so an object should be used from one thread at a time.
 */
#pragma once
// Test doubles of the platform boundary: a web view that records the scripts handed to it and
// a window that only has a label.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/hooks.hpp"

namespace ordavin::testing_support {

class RecordingWebview : public host::Webview {
 public:
  // Without a window label the web view uses its own label for the window. label_ is declared
  // first, so it already holds the text when the second initialiser copies it; the label argument
  // has been moved from by then.
  explicit RecordingWebview(std::string label, std::string window_label = "")
      : label_(std::move(label)), window_label_(window_label.empty() ? label_ : std::move(window_label)) {}
  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return window_label_; }
  // Every document is current until the test ends it.
  void eval_in(const host::DocumentId& document, std::string script) override {
    // A script for an ended document is dropped without a trace: neither list grows and on_eval
    // does not run.
    if (!is_current(document)) return;
    documents.push_back(document);
    scripts.push_back(std::move(script));
    // Runs last, when the script is already recorded, so a callback can change the hub's state
    // before the caller continues.
    if (on_eval) on_eval();
  }
  bool is_current(const host::DocumentId& document) const override { return !ended.contains(document); }
  std::string url() const override { return "ordavin://localhost/"; }
  host::PhysicalPosition position() const override { return {}; }
  host::PhysicalSize size() const override { return {}; }
  std::shared_ptr<host::Window> window() const override { return nullptr; }
  const std::string& window_origin() const override { return origin_; }

  // Grows in step with documents. Clearing just one of the two breaks the match between their
  // indexes, so clear both before comparing them.
  std::vector<std::string> scripts;
  std::vector<host::DocumentId> documents;  // the document of each eval_in, in order
  std::set<host::DocumentId> ended;
  std::function<void()> on_eval;

 private:
  std::string label_;
  std::string window_label_;
  std::string origin_ = "ordavin://localhost";
};

// Answers with fixed values, and its actions report success without changing state: after
// toggle_maximize, is_maximized is still false. Data such as a new scale has to come from the
// event a test passes in, as scale_factor stays 1.0.
class LabelledWindow : public host::Window {
 public:
  explicit LabelledWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  std::string title() const override { return {}; }
  host::PhysicalSize inner_size() const override { return {}; }
  host::PhysicalSize outer_size() const override { return {}; }
  host::PhysicalPosition inner_position() const override { return {}; }
  host::PhysicalPosition outer_position() const override { return {}; }
  double scale_factor() const override { return 1.0; }
  bool is_fullscreen() const override { return false; }
  bool is_minimized() const override { return false; }
  bool is_maximized() const override { return false; }
  bool is_focused() const override { return false; }
  bool is_decorated() const override { return true; }
  bool is_resizable() const override { return true; }
  bool is_maximizable() const override { return true; }
  bool is_minimizable() const override { return true; }
  bool is_closable() const override { return true; }
  bool is_visible() const override { return true; }
  bool is_enabled() const override { return true; }
  bool is_always_on_top() const override { return false; }
  std::optional<host::Monitor> current_monitor() const override { return std::nullopt; }
  std::optional<host::Monitor> primary_monitor() const override { return std::nullopt; }
  std::optional<host::Monitor> monitor_from_point(double, double) const override { return std::nullopt; }
  std::vector<host::Monitor> available_monitors() const override { return {}; }
  Result<host::PhysicalPoint> cursor_position() const override { return host::PhysicalPoint{}; }
  host::Theme theme() const override { return host::Theme::Light; }
  Status toggle_maximize() override { return {}; }
  Status start_dragging() override { return {}; }
  std::vector<std::shared_ptr<host::Webview>> webviews() const override { return {}; }

 private:
  std::string label_;
};

}  // namespace ordavin::testing_support
