#pragma once
// A WebKitGTK web view made from a window record: the portable host::Webview on Linux.
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "gtk/protocol/callbacks.hpp"
#include "host/hooks.hpp"
#include "manifest/manifest.hpp"

namespace ordavin::gtk {

class GtkHost;
class GtkHostWindow;

class GtkHostWebview final : public host::Webview, public std::enable_shared_from_this<GtkHostWebview> {
 public:
  // Creates the web view with the program's settings and scripts, inside `window`. It does not
  // navigate yet.
  static Result<std::shared_ptr<GtkHostWebview>> create(GtkHost& app, const std::shared_ptr<GtkHostWindow>& window,
                                                        const manifest::WindowRecord& record);
  ~GtkHostWebview() override;

  // Opens the record's start URL.
  void load_start_url();
  // The WebKitWebView; nullptr once the web view is gone.
  [[nodiscard]] WebKitWebView* view() const { return view_; }

  // host::Webview
  [[nodiscard]] const std::string& label() const override { return label_; }
  [[nodiscard]] const std::string& window_label() const override { return window_label_; }
  void eval_in(const host::DocumentId& document, std::string script) override;
  // Settles one callback of the document with bytes that its page gets as an array of their
  // numbers (host::FrameMessage::reply_numbers); dropped like eval_in.
  void answer_numbers_in(const host::DocumentId& document, std::uint32_t callback, std::vector<std::uint8_t> bytes);
  // Settles one callback of the document with the value of JSON text
  // (host::FrameMessage::reply_json); dropped like eval_in.
  void answer_json_in(const host::DocumentId& document, std::uint32_t callback, std::string json);
  [[nodiscard]] bool is_current(const host::DocumentId& document) const override;
  [[nodiscard]] std::string url() const override;
  [[nodiscard]] host::PhysicalPosition position() const override;
  [[nodiscard]] host::PhysicalSize size() const override;
  [[nodiscard]] std::shared_ptr<host::Window> window() const override;
  [[nodiscard]] const std::string& window_origin() const override { return window_origin_; }

 private:
  GtkHostWebview(GtkHost& app, const std::shared_ptr<GtkHostWindow>& window, const manifest::WindowRecord& record);
  Status build(const manifest::WindowRecord& record);

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, GtkHostWebview* self);
  static void on_close(WebKitWebView*, GtkHostWebview* self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, GtkHostWebview* self);
  static void on_destroy(GtkWidget*, GtkHostWebview* self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, GtkHostWebview* self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, GtkHostWebview* self);
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage*, GtkHostWebview* self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, GtkHostWebview* self);
  static gboolean on_show_notification(WebKitWebView*, WebKitNotification*, GtkHostWebview* self);
  static void on_notification_clicked(WebKitNotification*, std::weak_ptr<GtkHostWindow>* window);
  static gboolean on_event(GtkWidget*, GdkEvent*, GtkHostWebview* self);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, GtkHostWebview* self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, GtkHostWebview* self);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint time, GtkHostWebview* self);
  static gboolean on_drag_left(GtkHostWebview* self);  // idle after a leave that no drop followed
  static void on_drag_data_received(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*, guint info,
                                    guint time, GtkHostWebview* self);

  void on_frame_message(GVariant* parameters);
  void on_document_created(GVariant* parameters);
  void on_frame_removed(GVariant* parameters);
  void raise_drag(host::DragEvent event);
  [[nodiscard]] bool takes_drag(GdkDragContext* context) const;
  [[nodiscard]] host::PhysicalPoint drag_point(gint x, gint y) const;

  GtkHost& app_;
  std::weak_ptr<GtkHostWindow> window_;
  std::string label_;
  std::string window_label_;
  std::string start_url_;
  std::string window_origin_;
  bool drag_drop_enabled_ = true;
  bool zoom_gestures_ = false;
  // Touch sequences on the web view, oldest first; only the first reaches WebKit.
  std::vector<GdkEventSequence*> touches_;
  WebKitWebView* view_ = nullptr;
  // The current document of every frame, as the web process reported them: frame id -> serial.
  std::unordered_map<std::uint64_t, std::uint64_t> documents_;

  // The file drag in progress, if any.
  struct Drag {
    GdkDragContext* context = nullptr;  // identity only, not referenced
    bool entered = false;               // Enter raised
    bool dropping = false;
    host::PhysicalPoint position;
  };
  std::optional<Drag> drag_;
  guint leave_source_ = 0;
  Connections connections_;  // the widget's, undone when it is destroyed or this goes
};

}  // namespace ordavin::gtk
