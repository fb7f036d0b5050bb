/*
 * Builds a WebKitGTK view from a window record and carries messages between its documents and the
 * host's hooks. create runs build and then registers the view with the application and the window;
 * load_start_url starts the first load as a separate step. Messages from the web process arrive in
 * on_user_message, which keeps documents_ (frame id to current serial) up to date. Replies leave
 * through eval_in and the two answer methods, which drop what is meant for a document no longer in
 * that map. After the widget's destruction view_ is null, and the methods that need it do nothing
 * or return empty values.
 */
#include "gtk/ui/webview.hpp"

#include <exception>
#include <string_view>

#include "gtk/ui/gtk_host.hpp"
#include "gtk/chrome/crash_page.hpp"
#include "gtk/chrome/downloads/downloads.hpp"
#include "gtk/chrome/error_page.hpp"
#include "gtk/protocol/frame_messages.hpp"
#include "gtk/protocol/glib_handles.hpp"
#include "gtk/chrome/permissions/permissions.hpp"
#include "gtk/chrome/page_dialogs.hpp"
#include "gtk/ui/startup_steps.hpp"
#include "gtk/ui/ui_thread.hpp"
#include "gtk/ui/window.hpp"
#include "host/local_origin.hpp"
#include "support/log.hpp"
#include "support/names.hpp"

namespace ordavin::gtk::js {
extern const std::string_view kJsMessagePort;
}

namespace ordavin::gtk {
namespace {

constexpr std::string_view kLogTarget = "ordavin::host::webview";

// A script world has its own JavaScript globals over the same DOM, so Transport scripts and the
// page's own scripts do not see each other's variables.
void add_user_script(WebKitUserContentManager* manager, const std::string& source, host::InitScript::World world) {
  // Every frame, before the document's own scripts, in registration order.
  const std::string transport_world(names::kTransportWorld);
  std::unique_ptr<WebKitUserScript, decltype(&webkit_user_script_unref)> script(
      world == host::InitScript::World::Transport
          ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, transport_world.c_str(),
                                             nullptr, nullptr)
          : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr),
      webkit_user_script_unref);
  // The manager takes its own reference to the script; the unique_ptr gives up only the one made
  // here.
  webkit_user_content_manager_add_script(manager, script.get());
}

// Returns a new reference that the caller has to release; build does so by adopting it.
WebKitSettings* make_settings(const manifest::WindowRecord& record) {
  WebKitSettings* settings = webkit_settings_new();
  // Developer tools stay off: no inspector, no inspect entry in the context menu.
  webkit_settings_set_enable_developer_extras(settings, record.devtools.value_or(false));
  webkit_settings_set_enable_javascript(settings, !record.javascriptDisabled);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // Media may start without a user gesture.
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  // Without a userAgent in the record WebKit's default string stays in force.
  if (record.userAgent) webkit_settings_set_user_agent(settings, record.userAgent->c_str());
  return settings;
}

// Entries of the default menu that would open a window (nothing opens) or the inspector (off).
bool unwanted_menu_action(WebKitContextMenuAction action) {
  // Entries are told apart by stock action, not by label, so the result does not depend on the
  // menu's language. An action that is not listed stays in the menu.
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return true;
    default:
      return false;
  }
}

}  // namespace

// window_origin_ is worked out from the member start_url_, so start_url_ has to be declared before
// it in the class: C++ initialises members in the order of their declaration, not in the order
// written here.
GtkHostWebview::GtkHostWebview(GtkHost& app, const std::shared_ptr<GtkHostWindow>& window,
                               const manifest::WindowRecord& record)
    : app_(app),
      window_(window),
      label_(record.label),
      window_label_(record.label),
      start_url_(app::Host::start_url(record)),
      window_origin_(host::window_origin(start_url_, record.useHttpsScheme)),
      drag_drop_enabled_(record.dragDropEnabled),
      zoom_gestures_(record.zoomHotkeysEnabled) {}

GtkHostWebview::~GtkHostWebview() {
  // Zero means that no source is pending; g_source_remove must not be called with it.
  if (leave_source_ != 0) g_source_remove(leave_source_);
}

// The object belongs to a shared_ptr before build runs because handlers connected there call
// shared_from_this, which throws on an object that no shared_ptr owns. Registration comes last, so
// a failed build leaves neither the application nor the window with a half-made view.
Result<std::shared_ptr<GtkHostWebview>> GtkHostWebview::create(GtkHost& app, const std::shared_ptr<GtkHostWindow>& window,
                                                               const manifest::WindowRecord& record) {
  std::shared_ptr<GtkHostWebview> self(new GtkHostWebview(app, window, record));
  Status built = self->build(record);
  if (!built) return built.error();
  app.add_webview(self);
  window->attach_webview(self);
  return self;
}

Status GtkHostWebview::build(const manifest::WindowRecord& record) {
  std::vector<host::InitScript> scripts;
  if (const auto& hook = app_.host().hooks().init_scripts) {
    // The error is only a starting value; the hook's result or the catch block replaces it.
    // Scripts are fetched before the WebKit objects are made, so a failure here returns with
    // nothing to undo.
    Result<std::vector<host::InitScript>> made = Error{"no initialisation scripts"};
    try {
      made = hook(window_label_, label_, record.useHttpsScheme);
    } catch (const std::exception& e) {
      made = Error{std::string("initialisation scripts: ") + e.what()};
    }
    if (!made) return made.error();
    scripts = std::move(made).value();
  }

  auto content = adopt(webkit_user_content_manager_new());
  // The platform's own message port first, then the list in its order; every entry runs in
  // every frame (the main-frame-only flag is not consulted).
  add_user_script(content.get(), std::string(js::kJsMessagePort), host::InitScript::World::Page);
  for (const auto& script : scripts) add_user_script(content.get(), script.text, script.world);

  auto settings = adopt(make_settings(record));
  auto policies = adopt(webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  // The context, content manager and policies can only be given while the view is constructed,
  // hence g_object_new with properties instead of setters afterwards. The view takes its own
  // references, so the local handles may release theirs when build returns.
  GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_.web_context(),
                                              "user-content-manager", content.get(), "settings", settings.get(),
                                              "website-policies", policies.get(), nullptr));
  if (widget == nullptr) return Error{"cannot create the web view"};
  view_ = WEBKIT_WEB_VIEW(widget);

  if (record.backgroundColor) {
    const auto& c = *record.backgroundColor;
    // GdkRGBA counts from 0 to 1: a component of 51 becomes 0.2 and 255 becomes 1. A background
    // colour wins over the transparent flag; with both set, only the colour's alpha decides how
    // much shows through.
    GdkRGBA rgba{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
    webkit_web_view_set_background_color(view_, &rgba);
  } else if (record.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }

  // GLib runs handlers of one signal in the order they were connected, so these come before
  // handlers that the helpers below connect to the same signal. For signals that return a boolean,
  // TRUE from one of these keeps the later ones from running.
  connections_.add<on_create>(widget, "create", this);
  connections_.add<on_close>(widget, "close", this);
  connections_.add<on_decide_policy>(widget, "decide-policy", this);
  connections_.add<on_destroy>(widget, "destroy", this);
  connections_.add<on_load_changed>(widget, "load-changed", this);
  connections_.add<on_context_menu>(widget, "context-menu", this);
  connections_.add<on_user_message>(widget, "user-message-received", this);
  connections_.add<on_web_process_terminated>(widget, "web-process-terminated", this);
  connections_.add<on_show_notification>(widget, "show-notification", this);
  recover_from_crashes(view_, label_, start_url_);
  show_error_pages(view_, label_, app_.load_times);
  attach_permission_prompts(view_);
  attach_downloads(view_);
  attach_page_dialogs(view_);
  // Runs before the widget's own event handling.
  connections_.add<on_event>(widget, "event", this);
  if (drag_drop_enabled_) {
    // Connected handlers run before WebKit's own, so file drags stop here.
    connections_.add<on_drag_motion>(widget, "drag-motion", this);
    connections_.add<on_drag_drop>(widget, "drag-drop", this);
    connections_.add<on_drag_leave>(widget, "drag-leave", this);
    connections_.add<on_drag_data_received>(widget, "drag-data-received", this);
  }
  return {};
}

void GtkHostWebview::load_start_url() {
  // Does nothing if the widget has already been destroyed.
  if (view_ != nullptr) webkit_web_view_load_uri(view_, start_url_.c_str());
}

// ---- host::Webview ------------------------------------------------------------------------------

void GtkHostWebview::eval_in(const host::DocumentId& document, std::string script) {
  require_ui_thread();
  // A reply may be ready only after the page has navigated or the view has gone; it is then
  // dropped without an error.
  if (view_ == nullptr || !is_current(document)) return;
  // Frame and serial travel with the script because sending is asynchronous: the document can
  // still be replaced between the check above and the message's arrival. The variant and the
  // message start with floating references, which the calls that receive them take over, so
  // nothing is released here.
  GVariant* parameters = g_variant_new("(tts)", static_cast<guint64>(document.frame),
                                       static_cast<guint64>(document.serial), script.c_str());
  webkit_web_view_send_message_to_page(view_, webkit_user_message_new(kFrameEval, parameters), nullptr, nullptr,
                                       nullptr);
}

void GtkHostWebview::answer_numbers_in(const host::DocumentId& document, std::uint32_t callback,
                                       std::vector<std::uint8_t> bytes) {
  require_ui_thread();
  if (view_ == nullptr || !is_current(document)) return;
  // The message carries the bytes where they are; the variant frees them with itself.
  auto* owned = new std::vector<std::uint8_t>(std::move(bytes));
  // TRUE tells GLib to skip checking the data's form, which is sound for a byte array because any
  // sequence of bytes is a well-formed one. The vector must stay on the heap until the variant's
  // last reference goes, when the lambda deletes it.
  GVariant* data = g_variant_new_from_data(G_VARIANT_TYPE_BYTESTRING, owned->data(), owned->size(), TRUE,
                                           [](gpointer vector) { delete static_cast<std::vector<std::uint8_t>*>(vector); },
                                           owned);
  // "@ay" puts the existing variant into the tuple as it is and takes over its floating reference.
  GVariant* parameters = g_variant_new("(ttu@ay)", static_cast<guint64>(document.frame),
                                       static_cast<guint64>(document.serial), static_cast<guint32>(callback), data);
  webkit_web_view_send_message_to_page(view_, webkit_user_message_new(kFrameAnswerNumbers, parameters), nullptr,
                                       nullptr, nullptr);
}

void GtkHostWebview::answer_json_in(const host::DocumentId& document, std::uint32_t callback, std::string json) {
  require_ui_thread();
  if (view_ == nullptr || !is_current(document)) return;
  // Format "s" copies the text, so json need not outlive the call; it must be valid UTF-8 and ends
  // at its first nul byte.
  GVariant* parameters = g_variant_new("(ttus)", static_cast<guint64>(document.frame),
                                       static_cast<guint64>(document.serial), static_cast<guint32>(callback),
                                       json.c_str());
  webkit_web_view_send_message_to_page(view_, webkit_user_message_new(kFrameAnswerJson, parameters), nullptr, nullptr,
                                       nullptr);
}

bool GtkHostWebview::is_current(const host::DocumentId& document) const {
  require_ui_thread();
  // A document is current only while its frame's latest serial is its own. If frame 7 held serial
  // 3 and a new document brings serial 4, the id {7, 3} finds 4 and is refused; a removed frame is
  // not found at all.
  auto it = documents_.find(document.frame);
  return it != documents_.end() && it->second == document.serial;
}

std::string GtkHostWebview::url() const {
  require_ui_thread();
  // WebKit returns null while nothing has been loaded; that and a destroyed view both give an
  // empty string.
  const char* uri = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
  return uri != nullptr ? uri : "";
}

host::PhysicalPosition GtkHostWebview::position() const {
  require_ui_thread();
  if (view_ == nullptr) return {};
  GtkAllocation allocation;
  gtk_widget_get_allocation(GTK_WIDGET(view_), &allocation);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(view_));
  // GTK 3 allocates in logical pixels, with a whole-number scale factor: x = 10 on a display at
  // scale 2 gives 20 physical pixels.
  return {allocation.x * scale, allocation.y * scale};
}

host::PhysicalSize GtkHostWebview::size() const {
  require_ui_thread();
  if (view_ == nullptr) return {};
  GtkAllocation allocation;
  gtk_widget_get_allocation(GTK_WIDGET(view_), &allocation);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(view_));
  // Clamped before the cast, since a negative number would wrap to a huge unsigned one.
  return {static_cast<std::uint32_t>(std::max(0, allocation.width * scale)),
          static_cast<std::uint32_t>(std::max(0, allocation.height * scale))};
}

std::shared_ptr<host::Window> GtkHostWebview::window() const {
  require_ui_thread();
  // The view does not keep its window alive, so callers have to expect nullptr once the window is
  // gone.
  return window_.lock();
}

// ---- page requests ------------------------------------------------------------------------------

// WebKit shows the page's notifications on the desktop and runs the page's onclick when one is
// clicked; the window that sent it comes forward too, as a browser's does.
gboolean GtkHostWebview::on_show_notification(WebKitWebView*, WebKitNotification* notification, GtkHostWebview* self) {
  // A click can come after the window has closed, so the handler is given a weak pointer of its
  // own rather than self; when the lock fails, the click raises nothing.
  connect<on_notification_clicked>(notification, "clicked", std::make_unique<std::weak_ptr<GtkHostWindow>>(self->window_));
  return FALSE;  // WebKit's own showing goes on
}

void GtkHostWebview::on_notification_clicked(WebKitNotification*, std::weak_ptr<GtkHostWindow>* window) {
  if (auto clicked = window->lock()) clicked->bring_forward();
}

// New windows (window.open, new-window targets, middle and Ctrl clicks): handled, and nothing
// opens anywhere.
GtkWidget* GtkHostWebview::on_create(WebKitWebView*, WebKitNavigationAction*, GtkHostWebview*) { return nullptr; }

// A link activated with the middle button or with Ctrl, Shift or Super held asks for a new
// window, like window.open: nothing opens, and the page stays where it is. Every other navigation
// is allowed, wherever it goes; downloads are downloads.cpp's.
gboolean GtkHostWebview::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                          GtkHostWebview*) {
  // FALSE leaves the decision to later handlers and finally to WebKit, which is how responses and
  // downloads get past this method.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // Only activated links count: a navigation by script, form or reload goes on even if a modifier
  // key is held.
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return FALSE;
  const guint new_window_modifiers = GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK | GDK_META_MASK;
  // Button 2 is the middle one. A left click with Ctrl has button 1 but leaves a bit in the mask,
  // so it is ignored too; a plain left click matches neither test and goes on. Alt is not in the
  // mask.
  if (webkit_navigation_action_get_mouse_button(action) == 2 ||
      (webkit_navigation_action_get_modifiers(action) & new_window_modifiers) != 0) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// The page asked to close: the web view goes, the window stays empty until the user closes it.
void GtkHostWebview::on_close(WebKitWebView* view, GtkHostWebview*) { gtk_widget_destroy(GTK_WIDGET(view)); }

void GtkHostWebview::on_destroy(GtkWidget*, GtkHostWebview* self) {
  // Disconnecting comes first so that no further signal reaches self during the teardown. keep
  // then holds the object to the end of the method, because remove_webview may drop the last other
  // reference. view_ is cleared before the hook runs, so a hook that calls back into this object
  // finds the view gone instead of using a dying widget.
  self->connections_.disconnect_all();
  auto keep = self->shared_from_this();
  self->view_ = nullptr;
  if (self->leave_source_ != 0) {
    g_source_remove(self->leave_source_);
    self->leave_source_ = 0;
  }
  if (const auto& hook = self->app_.host().hooks().webview_destroyed) {
    guarded("webview_destroyed", [&] { hook(keep); });
  }
  self->app_.remove_webview(self);
}

void GtkHostWebview::on_load_changed(WebKitWebView*, WebKitLoadEvent event, GtkHostWebview* self) {
  // Holds the object while the callback runs, in case that callback leads to the view's removal.
  auto keep = self->shared_from_this();
  if (event == WEBKIT_LOAD_COMMITTED) startup_step("first load committed");
  // WebKit also reports a load as finished after it has failed, so on_load_finished is no sign of
  // success.
  if (event == WEBKIT_LOAD_FINISHED) {
    startup_step("first load finished");
    if (self->app_.on_load_finished) guarded("on_load_finished", [&] { self->app_.on_load_finished(*self); });
  }
}

gboolean GtkHostWebview::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                         GtkHostWebview*) {
  // Removing an entry changes the menu's own list, so the loop walks a copy. The copy holds no
  // references to the entries: g_list_free frees just the list nodes, and an entry is not touched
  // again after its removal.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* item = items; item != nullptr; item = item->next) {
    auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
    if (unwanted_menu_action(webkit_context_menu_item_get_stock_action(entry))) {
      webkit_context_menu_remove(menu, entry);
    }
  }
  g_list_free(items);
  return FALSE;  // the browser's menu, minus those entries
}

// Sorts messages from the web process by name. Each payload's type is checked before it is
// unpacked, because g_variant_get requires a matching format; a payload of another type is
// skipped. TRUE claims the message, which here happens only for kFrameMessage, even when its
// payload was skipped.
gboolean GtkHostWebview::on_user_message(WebKitWebView*, WebKitUserMessage* message, GtkHostWebview* self) {
  const char* name = webkit_user_message_get_name(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (g_strcmp0(name, kFrameMessage) == 0) {
    if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(aystt)"))) {
      self->on_frame_message(parameters);
    }
  } else if (g_strcmp0(name, kDocumentCreated) == 0) {
    if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ttb)"))) {
      self->on_document_created(parameters);
    }
    return FALSE;  // the chrome's records of documents (permission prompts) follow them too
  } else if (g_strcmp0(name, kFrameRemoved) == 0) {
    if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(t)"))) {
      self->on_frame_removed(parameters);
    }
    return FALSE;
  } else {
    return FALSE;
  }
  return TRUE;
}

// Every document of the page went with its process (the crash page takes care of the rest).
void GtkHostWebview::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                               GtkHostWebview* self) {
  // With the map empty, replies still under way to the old documents fail is_current and are
  // dropped. The frame_removed hook is not called for them.
  self->documents_.clear();
}

void GtkHostWebview::on_frame_message(GVariant* parameters) {
  GVariant* bytes = nullptr;
  const char* origin = nullptr;
  guint64 frame = 0;
  guint64 serial = 0;
  // "@ay" hands over a new reference, which owned releases, while "&s" only borrows the origin
  // from parameters; the origin is therefore copied into the message below.
  g_variant_get(parameters, "(@ay&stt)", &bytes, &origin, &frame, &serial);
  GVariantHandle owned(bytes);
  gsize size = 0;
  // The pointer may be null for an empty array, hence the fallback to "" with size 0. Building the
  // string with an explicit size keeps nul bytes inside the body.
  const auto* body = static_cast<const char*>(g_variant_get_fixed_array(bytes, &size, 1));
  std::string text(body != nullptr ? body : "", size);
  const auto& hook = app_.host().hooks().frame_message;
  if (!hook) return;  // no bridge: the message is dropped
  auto keep = shared_from_this();
  host::FrameMessage message;
  message.body = std::move(text);
  message.origin = origin;
  message.document = {frame, serial};
  // The reply closures may be kept after this call, so they hold the view weakly and do not
  // prolong its life. Each carries the id of the asking document, so a late answer cannot land in
  // the page that replaced it. They have to be called on the UI thread: the methods behind them
  // throw elsewhere.
  std::weak_ptr<GtkHostWebview> weak = keep;
  message.reply = [weak, document = message.document](std::string script) {
    if (auto target = weak.lock()) target->eval_in(document, std::move(script));
  };
  message.reply_numbers = [weak, document = message.document](std::uint32_t callback, std::vector<std::uint8_t> result) {
    if (auto target = weak.lock()) target->answer_numbers_in(document, callback, std::move(result));
  };
  message.reply_json = [weak, document = message.document](std::uint32_t callback, std::string json) {
    if (auto target = weak.lock()) target->answer_json_in(document, callback, std::move(json));
  };
  guarded("frame_message", [&] { hook(keep, std::move(message)); });
}

void GtkHostWebview::on_document_created(GVariant* parameters) {
  guint64 frame = 0;
  guint64 serial = 0;
  gboolean main_frame = FALSE;
  g_variant_get(parameters, "(ttb)", &frame, &serial, &main_frame);
  startup_step("first document made in the web process (extension loaded)");
  // A new main document ends every document of the page, child frames' included.
  if (main_frame) documents_.clear();
  // A plain insert would keep the old serial when a child frame navigates, and the new document's
  // replies would be refused. The map is updated before the hook runs, so the hook can already
  // answer the new document.
  documents_.insert_or_assign(frame, serial);
  if (const auto& hook = app_.host().hooks().document_created) {
    auto keep = shared_from_this();
    guarded("document_created", [&] { hook(keep, host::DocumentId{frame, serial}, main_frame != FALSE); });
  }
}

void GtkHostWebview::on_frame_removed(GVariant* parameters) {
  guint64 frame = 0;
  g_variant_get(parameters, "(t)", &frame);
  // The frame may be gone from the map already, cleared by a new main document or by the end of
  // the web process; the hook is then not called for it.
  if (documents_.erase(frame) == 0) return;
  if (const auto& hook = app_.host().hooks().frame_removed) {
    auto keep = shared_from_this();
    guarded("frame_removed", [&] { hook(keep, frame); });
  }
}

// Page zoom by gestures is off unless the record turns it on: touchpad pinches never reach
// WebKit's handlers, and neither does a second finger on a touch screen (which is what a pinch
// is made of there). Key and wheel zoom do not exist in WebKitGTK.
gboolean GtkHostWebview::on_event(GtkWidget*, GdkEvent* event, GtkHostWebview* self) {
  if (self->zoom_gestures_) return FALSE;
  GdkEventSequence* sequence = gdk_event_get_event_sequence(event);
  // Holds the touch sequences in the order the fingers came down; the pointers serve only to tell
  // fingers apart.
  auto& touches = self->touches_;
  switch (gdk_event_get_event_type(event)) {
    case GDK_TOUCHPAD_PINCH:
      return TRUE;
    case GDK_TOUCH_BEGIN:
      touches.push_back(sequence);
      // With finger A down alone the size is 1 and the event passes. When B joins, the size is 2
      // and B's start is swallowed; while A stays down, B's moves are swallowed too because the
      // front is A, and A's own still pass.
      return touches.size() > 1 ? TRUE : FALSE;
    case GDK_TOUCH_UPDATE:
      return !touches.empty() && touches.front() != sequence ? TRUE : FALSE;
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL: {
      // Worked out before the erase: with A and B down, A's end must pass, but once A is erased
      // the front would be B and A's end would be taken for an extra finger's.
      bool extra = !touches.empty() && touches.front() != sequence;
      std::erase(touches, sequence);
      return extra ? TRUE : FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace ordavin::gtk
