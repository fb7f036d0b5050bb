#include "gtk/chrome/browser_keys.hpp"

#include <deque>
#include <memory>

#include "gtk/chrome/find_bar.hpp"
#include "gtk/protocol/callbacks.hpp"
#include "gtk/protocol/frame_messages.hpp"
#include "gtk/protocol/glib_handles.hpp"

namespace ordavin::gtk {
namespace {

enum class Action { None, Reload, ReloadBypassingCache, Back, Forward, Stop, Print, Find, FindNext, FindPrevious };

constexpr guint kCtrl = GDK_CONTROL_MASK;
constexpr guint kShift = GDK_SHIFT_MASK;
constexpr guint kAlt = GDK_MOD1_MASK;

// The key's symbol as the first keyboard layout has it, so that Ctrl+R is the same key under a
// Cyrillic or Greek layout, as it is for GTK's own accelerators.
guint base_keyval(const GdkEventKey* event) {
  guint keyval = gdk_keyval_to_lower(event->keyval);
  if (keyval < 0x80 || event->window == nullptr) return keyval;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  guint latin = 0;
  if (gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, static_cast<GdkModifierType>(0), 0,
                                          &latin, nullptr, nullptr, nullptr) &&
      latin < 0x80) {
    return gdk_keyval_to_lower(latin);
  }
  return keyval;
}

Action action_for(const GdkEventKey* event) {
  const guint modifiers = static_cast<guint>(event->state) & static_cast<guint>(gtk_accelerator_get_default_mod_mask());
  switch (base_keyval(event)) {
    case GDK_KEY_F5:
      if (modifiers == 0) return Action::Reload;
      if (modifiers == kCtrl || modifiers == kShift) return Action::ReloadBypassingCache;
      return Action::None;
    case GDK_KEY_r:
      if (modifiers == kCtrl) return Action::Reload;
      if (modifiers == (kCtrl | kShift)) return Action::ReloadBypassingCache;
      return Action::None;
    // From the find bar; the page's own come through on_history_key.
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return modifiers == kAlt ? Action::Back : Action::None;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return modifiers == kAlt ? Action::Forward : Action::None;
    case GDK_KEY_Back:
      return modifiers == 0 ? Action::Back : Action::None;
    case GDK_KEY_Forward:
      return modifiers == 0 ? Action::Forward : Action::None;
    case GDK_KEY_Escape:
      return modifiers == 0 ? Action::Stop : Action::None;
    case GDK_KEY_p:
      return modifiers == kCtrl ? Action::Print : Action::None;
    case GDK_KEY_f:
      return modifiers == kCtrl ? Action::Find : Action::None;
    case GDK_KEY_F3:
      if (modifiers == 0) return Action::FindNext;
      return modifiers == kShift ? Action::FindPrevious : Action::None;
    case GDK_KEY_g:
      if (modifiers == kCtrl) return Action::FindNext;
      return modifiers == (kCtrl | kShift) ? Action::FindPrevious : Action::None;
    default:
      return Action::None;
  }
}

// What one web view's keys act on. Owned by the container, which outlives the web view when the
// page closes itself.
class BrowserKeys {
 public:
  explicit BrowserKeys(WebKitWebView* view) : view_(view), find_bar_(view) {
    connections_.add<on_view_destroyed>(view_, "destroy", this);
    connections_.add<on_history_key>(view_, "user-message-received", this);
    connections_.add<on_button_release>(view_, "button-release-event", this);
    connections_.add<on_load_changed>(view_, "load-changed", this);
  }
  ~BrowserKeys() {
    if (print_source_ != 0) g_source_remove(print_source_);
  }
  BrowserKeys(const BrowserKeys&) = delete;
  BrowserKeys& operator=(const BrowserKeys&) = delete;

  [[nodiscard]] GtkWidget* find_bar() const { return find_bar_.widget(); }

  // Keys arrive here only when nothing below the container took them: the page (through
  // WebKit's forwarding of the keys it did not handle) or the find bar.
  static gboolean on_key(GtkWidget*, GdkEventKey* event, BrowserKeys* self) {
    return self->act(action_for(event)) ? TRUE : FALSE;
  }

 private:
  bool act(Action action) {
    if (view_ == nullptr || action == Action::None) return false;
    switch (action) {
      case Action::Reload:
        webkit_web_view_reload(view_);
        return true;
      case Action::ReloadBypassingCache:
        webkit_web_view_reload_bypass_cache(view_);
        return true;
      case Action::Back:
        if (webkit_web_view_can_go_back(view_)) webkit_web_view_go_back(view_);
        return true;
      case Action::Forward:
        if (webkit_web_view_can_go_forward(view_)) webkit_web_view_go_forward(view_);
        return true;
      case Action::Stop:
        if (webkit_web_view_is_loading(view_)) {
          webkit_web_view_stop_loading(view_);
          return true;
        }
        if (find_bar_.is_open()) {
          find_bar_.close();
          return true;
        }
        return false;
      case Action::Print:
        print();
        return true;
      case Action::Find:
        find_bar_.open();
        return true;
      case Action::FindNext:
        find_bar_.next();
        return true;
      case Action::FindPrevious:
        find_bar_.previous();
        return true;
      case Action::None:
        break;
    }
    return false;
  }

  // The print dialog runs its own loop until it is answered; it opens once the key's handling is
  // over, as it does for the page's window.print().
  void print() {
    if (print_source_ != 0) return;
    print_source_ = g_idle_add(callback<on_print>(), this);
  }

  static gboolean on_print(BrowserKeys* self) {
    self->print_source_ = 0;
    if (self->view_ == nullptr) return G_SOURCE_REMOVE;
    auto operation = adopt(webkit_print_operation_new(self->view_));
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(self->view_));
    webkit_print_operation_run_dialog(operation.get(), GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr);
    return G_SOURCE_REMOVE;
  }

  // Alt+Left and Alt+Right come from inside the page (see history_keys.js), and so does the
  // page's part in each press of a history button: left to the host, or taken.
  static gboolean on_history_key(WebKitWebView*, WebKitUserMessage* message, BrowserKeys* self) {
    if (g_strcmp0(webkit_user_message_get_name(message), kHistoryKey) != 0) return FALSE;
    GVariant* direction = webkit_user_message_get_parameters(message);
    if (direction != nullptr && g_variant_is_of_type(direction, G_VARIANT_TYPE_STRING)) {
      const char* text = g_variant_get_string(direction, nullptr);
      if (g_strcmp0(text, "back") == 0) self->act(Action::Back);
      if (g_strcmp0(text, "forward") == 0) self->act(Action::Forward);
      const bool left = g_strcmp0(text, "button-left") == 0;
      // A press whose report never came (its document went first) is not paired with a later one.
      const gint64 oldest = g_get_monotonic_time() - kButtonReportWithin;
      while (!self->buttons_.empty() && self->buttons_.front().released < oldest) self->buttons_.pop_front();
      if ((left || g_strcmp0(text, "button-taken") == 0) && !self->buttons_.empty()) {
        const Action action = self->buttons_.front().action;
        self->buttons_.pop_front();
        if (left) self->act(action);
      }
    }
    return TRUE;
  }

  // The mouse's back and forward buttons (8 and 9): which one it was is known only here; the
  // page's report of the same press decides (on_history_key). WebKit still gets the button.
  static gboolean on_button_release(GtkWidget*, GdkEventButton* event, BrowserKeys* self) {
    if (event->button != 8 && event->button != 9) return FALSE;
    if (self->buttons_.size() >= kMaxPendingButtons) self->buttons_.pop_front();  // reports that never came
    self->buttons_.push_back({event->button == 8 ? Action::Back : Action::Forward, g_get_monotonic_time()});
    return FALSE;
  }

  // A new page: presses not yet reported were made on the old one.
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, BrowserKeys* self) {
    if (event == WEBKIT_LOAD_STARTED) self->buttons_.clear();
  }

  static constexpr std::size_t kMaxPendingButtons = 8;
  // How long the page's report of a press may take (generous: a busy web process is slow).
  static constexpr gint64 kButtonReportWithin = 5 * G_USEC_PER_SEC;

  struct Press {
    Action action;
    gint64 released;  // monotonic time
  };

  static void on_view_destroyed(GtkWidget*, BrowserKeys* self) { self->view_ = nullptr; }

  WebKitWebView* view_;
  FindBar find_bar_;
  guint print_source_ = 0;
  // History buttons released over the page whose report from the page is still to come, oldest first.
  std::deque<Press> buttons_;
  Connections connections_;
};

}  // namespace

GtkWidget* with_browser_keys(WebKitWebView* view) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  auto* keys = attach(box, "ordavin-browser-keys", std::make_unique<BrowserKeys>(view));
  // The find bar above the page, not over it: an open bar moves the page down, so that it hides
  // nothing of it (a page's own header with its buttons stays in sight).
  gtk_box_pack_start(GTK_BOX(box), keys->find_bar(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
  connect<BrowserKeys::on_key>(box, "key-press-event", keys);
  return box;
}

}  // namespace ordavin::gtk
