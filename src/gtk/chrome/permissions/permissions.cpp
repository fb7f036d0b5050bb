#include "gtk/chrome/permissions/permissions.hpp"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "gtk/protocol/callbacks.hpp"
#include "gtk/protocol/glib_handles.hpp"
#include "gtk/chrome/permissions/permission_answers.hpp"
#include "gtk/protocol/permission_intents.hpp"
#include "gtk/ui/view_frame.hpp"
#include "host/permission_store.hpp"
#include "support/log.hpp"

namespace ordavin::gtk::js {
extern const std::string_view kJsPermissionIntents;
}

namespace ordavin::gtk {
namespace {

using host::PermissionAnswer;

constexpr std::string_view kLogTarget = "ordavin::host::permissions";
constexpr const char* kViewKey = "ordavin-permissions";
// An intent that no request has claimed by then belongs to a call that asked nobody.
constexpr gint64 kIntentLifetime = 60 * G_USEC_PER_SEC;

// ---- what a request asks for ------------------------------------------------------------------

enum class Handling { Default, Prompt, DeviceList };

struct Ask {
  Handling handling = Handling::Default;
  const char* intent = nullptr;     // the intent kind that names its origin
  std::string origin;               // known from the request itself (storage access)
  std::vector<std::string> kinds;   // what an answer is remembered as; empty: never remembered
  std::string what;                 // "show notifications"
};

Ask describe(WebKitPermissionRequest* request) {
  Ask ask;
  ask.handling = Handling::Prompt;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    ask.intent = kIntentNotifications;
    ask.kinds = {"notifications"};
    ask.what = "show notifications";
  } else if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
    ask.intent = kIntentGeolocation;
    ask.kinds = {"geolocation"};
    ask.what = "know your location";
  } else if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    ask.intent = kIntentMedia;
    const bool audio = webkit_user_media_permission_is_for_audio_device(media) != FALSE;
    const bool video = webkit_user_media_permission_is_for_video_device(media) != FALSE;
    if (webkit_user_media_permission_is_for_display_device(media) != FALSE) {
      ask.what = "share your screen";  // asked each time, as browsers do
    } else if (audio && video) {
      ask.kinds = {"camera", "microphone"};
      ask.what = "use your camera and microphone";
    } else if (video) {
      ask.kinds = {"camera"};
      ask.what = "use your camera";
    } else {
      ask.kinds = {"microphone"};
      ask.what = "use your microphone";
    }
  } else if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
    ask.intent = kIntentClipboard;
    ask.kinds = {"clipboard-read"};
    ask.what = "see text and images copied to the clipboard";
  } else if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
    ask.intent = kIntentMediaKeys;
    ask.kinds = {"protected-media"};
    ask.what = "play protected content";
  } else if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
    auto* access = WEBKIT_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request);
    const char* requesting = webkit_website_data_access_permission_request_get_requesting_domain(access);
    const char* current = webkit_website_data_access_permission_request_get_current_domain(access);
    ask.origin = requesting != nullptr ? requesting : "";
    ask.kinds = {std::string("storage-access:") + (current != nullptr ? current : "")};
    ask.what = std::string("use its cookies and site data while you are on ") + (current != nullptr ? current : "");
  } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    ask.handling = Handling::DeviceList;
    ask.intent = kIntentDevices;
  } else {
    ask.handling = Handling::Default;  // pointer lock, and whatever WebKit adds later
  }
  return ask;
}

// ---- one web view's intents and prompts ------------------------------------------------------

struct Intent {
  std::string kind;
  guint64 frame = 0;
  guint64 call = 0;
  std::string origin;
  gint64 time = 0;
};

struct Prompt {
  std::string origin;
  std::string what;
  std::vector<std::string> kinds;
  std::vector<GObjectHandle<WebKitPermissionRequest>> requests;  // held until answered
  GtkWidget* bar = nullptr;
};

struct ViewPermissions {
  WebKitWebView* view = nullptr;
  PermissionAnswers* answers = nullptr;  // its context's
  std::deque<Intent> intents;
  std::vector<std::unique_ptr<Prompt>> prompts;
  Connections connections;  // the view's and the bars': undone when the view's state goes

  // Unanswered requests are refused when the prompts go: WebKit refuses a request whose last
  // reference goes.
  ViewPermissions() = default;
  ViewPermissions(const ViewPermissions&) = delete;
  ViewPermissions& operator=(const ViewPermissions&) = delete;
};

enum class Found { None, One, Several };

// The origin of the frame whose call caused a request of `kind`: the calls in flight of that
// kind must all come from one origin. A claimed intent is used up.
Found find_origin(ViewPermissions& state, const char* kind, bool claim, std::string& origin) {
  const gint64 now = g_get_monotonic_time();
  std::erase_if(state.intents, [now](const Intent& i) { return now - i.time > kIntentLifetime; });
  const bool devices = std::string_view(kind) == kIntentDevices;
  std::set<std::string> origins;
  for (const auto& intent : state.intents) {
    if (intent.kind == kind || (devices && intent.kind == kIntentMedia)) origins.insert(intent.origin);
  }
  if (origins.empty()) return Found::None;
  if (origins.size() > 1) return Found::Several;
  origin = *origins.begin();
  if (claim) {
    auto oldest = std::find_if(state.intents.begin(), state.intents.end(),
                               [kind](const Intent& i) { return i.kind == kind; });
    if (oldest != state.intents.end()) state.intents.erase(oldest);
  }
  return Found::One;
}

void answer_request(WebKitPermissionRequest* request, bool allow) {
  if (allow) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
}

// Answers a prompt's requests, remembers the answer when `remember_it`, and removes the bar.
void settle(ViewPermissions& state, Prompt* prompt, bool allow, bool remember_it) {
  auto owned = std::find_if(state.prompts.begin(), state.prompts.end(),
                            [prompt](const auto& p) { return p.get() == prompt; });
  if (owned == state.prompts.end()) return;
  std::unique_ptr<Prompt> taken = std::move(*owned);
  state.prompts.erase(owned);
  if (remember_it) {
    state.answers->remember(taken->origin, taken->kinds, allow ? PermissionAnswer::Allow : PermissionAnswer::Block);
  }
  for (const auto& request : taken->requests) answer_request(request.get(), allow);
  log::debug(kLogTarget, taken->origin + (allow ? " may " : " may not ") + taken->what +
                             (remember_it ? "" : " (this time)"));
  if (taken->bar != nullptr) {
    GtkWidget* bar = taken->bar;
    g_object_set_data(G_OBJECT(bar), kViewKey, nullptr);
    gtk_widget_destroy(bar);
  }
}

void on_prompt_response(GtkInfoBar* bar, gint response, ViewPermissions* view_state) {
  auto& state = *view_state;
  auto* prompt = static_cast<Prompt*>(g_object_get_data(G_OBJECT(bar), kViewKey));
  if (prompt == nullptr) return;
  switch (response) {
    case GTK_RESPONSE_ACCEPT:
      settle(state, prompt, true, true);
      break;
    case GTK_RESPONSE_REJECT:
      settle(state, prompt, false, true);
      break;
    default:  // closed without an answer: refused this once
      settle(state, prompt, false, false);
      break;
  }
}

void on_bar_destroyed(GtkWidget* widget) {
  if (auto* owner = static_cast<Prompt*>(g_object_get_data(G_OBJECT(widget), kViewKey))) owner->bar = nullptr;
}

GtkWidget* make_bar(ViewPermissions& state, Prompt& prompt) {
  GtkBox* top = view_frame_top(state.view);
  if (top == nullptr) return nullptr;
  GtkWidget* bar = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_QUESTION);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar), TRUE);
  GCharHandle markup(g_markup_printf_escaped("<b>%s</b> wants to %s", prompt.origin.c_str(), prompt.what.c_str()));
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(label), markup.get());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
  // Neither answer is the default: a key pressed in the page never answers the prompt.
  gtk_info_bar_add_button(GTK_INFO_BAR(bar), "_Block", GTK_RESPONSE_REJECT);
  gtk_info_bar_add_button(GTK_INFO_BAR(bar), "_Allow", GTK_RESPONSE_ACCEPT);
  g_object_set_data(G_OBJECT(bar), kViewKey, &prompt);
  state.connections.add<on_prompt_response>(bar, "response", &state);
  // The bar can go first, with its window; the prompt then waits for its web view's end.
  connect<on_bar_destroyed>(bar, "destroy");
  gtk_box_pack_start(top, bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
  return bar;
}

void refuse_unnamed(WebKitPermissionRequest* request, const Ask& ask, Found found) {
  log::warn(kLogTarget, "a request to " + (ask.what.empty() ? std::string("list media devices") : ask.what) +
                            (found == Found::Several
                                 ? " came while frames of different origins were asking for it; refused without "
                                   "asking, since the prompt could not name the one that asks"
                                 : " came from no page call the host saw; refused without asking"));
  webkit_permission_request_deny(request);
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, ViewPermissions* view_state) {
  auto& state = *view_state;
  Ask ask = describe(request);
  if (ask.handling == Handling::Default) return FALSE;

  std::string origin = ask.origin;
  if (ask.intent != nullptr) {
    Found found = find_origin(state, ask.intent, ask.handling == Handling::Prompt, origin);
    if (found != Found::One || origin.empty() || origin == "null") {
      refuse_unnamed(request, ask, found);
      return TRUE;
    }
  }
  if (ask.handling == Handling::DeviceList) {
    // Device names follow the camera and microphone answers; nobody is asked for them.
    const bool allowed = state.answers->remembered(origin, {"camera"}) == PermissionAnswer::Allow ||
                         state.answers->remembered(origin, {"microphone"}) == PermissionAnswer::Allow;
    answer_request(request, allowed);
    return TRUE;
  }
  switch (state.answers->remembered(origin, ask.kinds)) {
    case PermissionAnswer::Allow:
      webkit_permission_request_allow(request);
      return TRUE;
    case PermissionAnswer::Block:
      webkit_permission_request_deny(request);
      return TRUE;
    case PermissionAnswer::Ask:
      break;
  }
  // The same question from the same origin joins the prompt that is already up.
  for (auto& prompt : state.prompts) {
    if (prompt->origin == origin && prompt->what == ask.what) {
      prompt->requests.push_back(retain(request));
      return TRUE;
    }
  }
  auto prompt = std::make_unique<Prompt>();
  prompt->origin = origin;
  prompt->what = ask.what;
  prompt->kinds = ask.kinds;
  prompt->requests.push_back(retain(request));
  prompt->bar = make_bar(state, *prompt);
  if (prompt->bar == nullptr) {
    // No window to ask in: refused.
    webkit_permission_request_deny(request);
    return TRUE;
  }
  state.prompts.push_back(std::move(prompt));
  return TRUE;
}

gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery* query, ViewPermissions* state) {
  const std::string name = webkit_permission_state_query_get_name(query);
  static const std::set<std::string> known = {"geolocation", "notifications", "camera", "microphone",
                                              "clipboard-read"};
  if (known.count(name) == 0) return FALSE;
  WebKitSecurityOrigin* security = webkit_permission_state_query_get_security_origin(query);
  GCharHandle origin(security != nullptr ? webkit_security_origin_to_string(security) : nullptr);
  const PermissionAnswer answer = origin ? state->answers->remembered(origin.get(), {name}) : PermissionAnswer::Ask;
  webkit_permission_state_query_finish(query, answer == PermissionAnswer::Allow   ? WEBKIT_PERMISSION_STATE_GRANTED
                                              : answer == PermissionAnswer::Block ? WEBKIT_PERMISSION_STATE_DENIED
                                                                                  : WEBKIT_PERMISSION_STATE_PROMPT);
  return TRUE;
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, ViewPermissions* view_state) {
  if (g_strcmp0(webkit_user_message_get_name(message), kPermissionIntentMessage) != 0) return FALSE;
  auto& state = *view_state;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sttbs)"))) return TRUE;
  const char* kind = nullptr;
  guint64 frame = 0;
  guint64 call = 0;
  gboolean starting = FALSE;
  const char* origin = nullptr;
  g_variant_get(parameters, "(&sttb&s)", &kind, &frame, &call, &starting, &origin);
  if (starting != FALSE) {
    state.intents.push_back(Intent{kind, frame, call, origin, g_get_monotonic_time()});
  } else {
    std::erase_if(state.intents, [&](const Intent& i) { return i.frame == frame && i.call == call; });
  }
  return TRUE;
}

// A new document in the main frame: the questions of the old one are refused, its calls gone.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, ViewPermissions* view_state) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto& state = *view_state;
  state.intents.clear();
  while (!state.prompts.empty()) settle(state, state.prompts.back().get(), false, false);
}

}  // namespace

void handle_permissions(WebKitWebContext* context, const std::string& profile_folder) {
  keep_permission_answers(context, profile_folder);
}

void attach_permission_prompts(WebKitWebView* view) {
  const std::string script(js::kJsPermissionIntents);
  std::unique_ptr<WebKitUserScript, decltype(&webkit_user_script_unref)> user_script(
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr),
      webkit_user_script_unref);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), user_script.get());

  // Pages may ask for the camera and the microphone, as in the Windows browser.
  webkit_settings_set_enable_media_stream(webkit_web_view_get_settings(view), TRUE);

  auto* state = attach(view, kViewKey, std::make_unique<ViewPermissions>());
  state->view = view;
  state->answers = permission_answers_of(webkit_web_view_get_context(view));
  state->connections.add<on_permission_request>(view, "permission-request", state);
  state->connections.add<on_query_permission_state>(view, "query-permission-state", state);
  state->connections.add<on_user_message>(view, "user-message-received", state);
  state->connections.add<on_load_changed>(view, "load-changed", state);
}

}  // namespace ordavin::gtk
