/*
 * Answers a web view's permission requests from the remembered answers, or asks the user in a bar
 * above the page. Apart from storage access, a request handled here takes its origin from reports:
 * messages from a page script tell which document is making which call, and a request goes on only
 * when those reports explain it. Requests held by a prompt end with the user's answer or with
 * their documents. This state sits in one ViewPermissions per view, which takes its answers from
 * the context, so handle_permissions has to run before attach_permission_prompts.
 */
#include "gtk/chrome/permissions/permissions.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "gtk/chrome/permissions/permission_answers.hpp"
#include "gtk/chrome/question_bar.hpp"
#include "gtk/protocol/callbacks.hpp"
#include "gtk/protocol/glib_handles.hpp"
#include "gtk/protocol/frame_messages.hpp"
#include "gtk/protocol/permission_intents.hpp"
#include "gtk/ui/view_frame.hpp"
#include "host/document.hpp"
#include "host/permission_reports.hpp"
#include "host/permission_store.hpp"
#include "support/log.hpp"

namespace ordavin::gtk::js {
// The extern is needed: a const at namespace scope has internal linkage by default and would not
// refer to the definition elsewhere.
extern const std::string_view kJsPermissionIntents;
}

namespace ordavin::gtk {
namespace {

using host::PermissionAnswer;

constexpr std::string_view kLogTarget = "ordavin::host::permissions";
// One key for two kinds of object: on a web view it holds the ViewPermissions, on a bar a plain
// pointer to its Prompt.
constexpr const char* kViewKey = "ordavin-permissions";

// ---- what a request asks for ------------------------------------------------------------------

enum class Handling { Default, Prompt, DeviceList };

struct Ask {
  Handling handling = Handling::Default;
  std::optional<host::IntentKind> intent;  // the kind of page call that names its origin
  std::string origin;               // known from the request itself (storage access)
  std::vector<std::string> kinds;   // what an answer is remembered as; empty: never remembered
  std::string what;                 // "show notifications"
};

// Tells the request types apart by GObject type and fills in what the later steps need. Prompt is
// assumed first; the device list and the final branch override it.
Ask describe(WebKitPermissionRequest* request) {
  Ask ask;
  ask.handling = Handling::Prompt;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    ask.intent = host::IntentKind::Notifications;
    ask.kinds = {"notifications"};
    ask.what = "show notifications";
  } else if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
    ask.intent = host::IntentKind::Geolocation;
    ask.kinds = {"geolocation"};
    ask.what = "know your location";
  } else if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    ask.intent = host::IntentKind::Media;
    const bool audio = webkit_user_media_permission_is_for_audio_device(media) != FALSE;
    const bool video = webkit_user_media_permission_is_for_video_device(media) != FALSE;
    // Tested before audio and video, so a display request is put as screen sharing whatever else
    // it reports. Its kinds stay empty, which leaves nothing to remember.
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
    ask.intent = host::IntentKind::Clipboard;
    ask.kinds = {"clipboard-read"};
    ask.what = "see text and images copied to the clipboard";
  } else if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
    ask.intent = host::IntentKind::MediaKeys;
    ask.kinds = {"protected-media"};
    ask.what = "play protected content";
  } else if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
    auto* access = WEBKIT_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request);
    const char* requesting = webkit_website_data_access_permission_request_get_requesting_domain(access);
    const char* current = webkit_website_data_access_permission_request_get_current_domain(access);
    // The origin here is the bare domain WebKit gives, and no intent is set, so the reports are
    // not consulted for this request.
    ask.origin = requesting != nullptr ? requesting : "";
    // The visited site is part of the kind, so an answer holds for one pairing: video.example
    // asking on news.example is kept under video.example as storage-access:news.example, and
    // asking on another site is a new question.
    ask.kinds = {std::string("storage-access:") + (current != nullptr ? current : "")};
    ask.what = std::string("use its cookies and site data while you are on ") + (current != nullptr ? current : "");
  } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    // Sets neither kinds nor what: no bar is shown for a device list, and refuse_unnamed supplies
    // its own wording when what is empty.
    ask.handling = Handling::DeviceList;
    ask.intent = host::IntentKind::Devices;
  } else {
    ask.handling = Handling::Default;  // pointer lock, and whatever WebKit adds later
  }
  return ask;
}

// ---- one web view's reports and prompts -------------------------------------------------------

struct WaitingRequest {
  host::DocumentId document;  // the document whose call explained it
  // Holding a reference keeps the request open after the signal handler returns; WebKit refuses a
  // request whose last reference goes.
  GObjectHandle<WebKitPermissionRequest> request;
};

// One question on screen, identified by origin and what together. Its bar points back to it, so
// its address has to stay the same for as long as the bar refers to it.
struct Prompt {
  std::string origin;
  std::string what;
  std::vector<std::string> kinds;
  std::vector<WaitingRequest> requests;  // held until answered, each of a document of `origin`
  // Null once the bar has been destroyed, whether by remove_bar or together with its window.
  GtkWidget* bar = nullptr;
};

struct ViewPermissions {
  WebKitWebView* view = nullptr;
  PermissionAnswers* answers = nullptr;  // its context's
  host::PermissionReports reports;
  // Held by pointer so that growing or erasing the vector moves the pointers and not the prompts
  // the bars refer to.
  std::vector<std::unique_ptr<Prompt>> prompts;
  // Declared after prompts and so destroyed before them: the handlers tracked here are gone by the
  // time the prompts are freed.
  Connections connections;  // the view's and the bars': undone when the view's state goes
  // Zero means that no timer runs; GLib does not give out 0 as a source id.
  guint prune_source = 0;
  // Refusals without a prompt are logged at most once a second, with the number left unsaid.
  gint64 last_refusal_log = 0;
  std::uint64_t unlogged_refusals = 0;

  // Unanswered requests are refused when the prompts go: WebKit refuses a request whose last
  // reference goes.
  ViewPermissions() = default;
  // Handlers and the timer hold this object's address, so a copy would be a state that nothing
  // reports to.
  ViewPermissions(const ViewPermissions&) = delete;
  ViewPermissions& operator=(const ViewPermissions&) = delete;
  ~ViewPermissions() {
    // The timer holds a plain pointer to this state and would otherwise fire on freed memory.
    if (prune_source != 0) g_source_remove(prune_source);
  }
};

void answer_request(WebKitPermissionRequest* request, bool allow) {
  if (allow) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
}

// Clears both links before destroying the bar, because gtk_widget_destroy runs on_bar_destroyed at
// once; that handler then finds no prompt and does nothing. Does nothing when the bar has already
// gone.
void remove_bar(Prompt& prompt) {
  if (prompt.bar == nullptr) return;
  GtkWidget* bar = prompt.bar;
  prompt.bar = nullptr;
  g_object_set_data(G_OBJECT(bar), kViewKey, nullptr);
  gtk_widget_destroy(bar);
}

// Answers a prompt's requests, remembers the answer for the prompt's origin when `remember_it`,
// and removes the bar.
void settle(ViewPermissions& state, Prompt* prompt, bool allow, bool remember_it) {
  // Compares addresses without reading through the pointer, so a prompt that is no longer listed
  // is ignored.
  auto owned = std::find_if(state.prompts.begin(), state.prompts.end(),
                            [prompt](const auto& p) { return p.get() == prompt; });
  if (owned == state.prompts.end()) return;
  // Taken out of the list before anything is answered: the prompt stays alive until this function
  // returns, and code reached from the calls below no longer finds it among the open ones.
  std::unique_ptr<Prompt> taken = std::move(*owned);
  state.prompts.erase(owned);
  if (remember_it) {
    state.answers->remember(taken->origin, taken->kinds, allow ? PermissionAnswer::Allow : PermissionAnswer::Block);
  }
  // Requests that joined the prompt later get the same answer as the first.
  for (const auto& waiting : taken->requests) answer_request(waiting.request.get(), allow);
  log::debug(kLogTarget, taken->origin + (allow ? " may " : " may not ") + taken->what +
                             (remember_it ? "" : " (this time)"));
  remove_bar(*taken);
}

// The documents that `ended` says are gone take their waiting requests with them (refused); a
// prompt left without requests goes, answering nothing and remembering nothing.
template <typename Ended>
void end_documents(ViewPermissions& state, Ended ended) {
  // The index advances only when nothing was erased, since an erase moves the next prompt into the
  // current place.
  for (std::size_t i = 0; i < state.prompts.size();) {
    Prompt& prompt = *state.prompts[i];
    // The predicate refuses as it selects. With documents A and B of one origin waiting in a
    // prompt, the end of A refuses its request and the bar stays up for B.
    std::erase_if(prompt.requests, [&](const WaitingRequest& waiting) {
      if (!ended(waiting.document)) return false;
      webkit_permission_request_deny(waiting.request.get());
      return true;
    });
    if (prompt.requests.empty()) {
      log::debug(kLogTarget, "the prompt for " + prompt.origin + " to " + prompt.what +
                                 " went with the document that asked");
      // Has to come before the erase, which frees the prompt and leaves this reference dangling.
      remove_bar(prompt);
      state.prompts.erase(state.prompts.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// Maps the bar's buttons to settle: Allow and Block are remembered, any other response is not.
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

// Finds a prompt only when the bar is destroyed from elsewhere, as remove_bar clears the key
// first. Resetting the pointer keeps a later remove_bar from destroying the widget twice.
void on_bar_destroyed(GtkWidget* widget) {
  if (auto* owner = static_cast<Prompt*>(g_object_get_data(G_OBJECT(widget), kViewKey))) owner->bar = nullptr;
}

// Builds and shows the bar for a prompt, or returns nullptr when the view has no place for one;
// the caller then refuses the request.
GtkWidget* make_bar(ViewPermissions& state, Prompt& prompt) {
  GtkBox* top = view_frame_top(state.view);
  if (top == nullptr) return nullptr;
  // The escaping variant is needed because origin and what can hold text from outside: an & or <
  // in them is shown as written instead of being read as markup.
  GCharHandle markup(g_markup_printf_escaped("<b>%s</b> wants to %s", prompt.origin.c_str(), prompt.what.c_str()));
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(label), markup.get());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  GtkWidget* bar = new_question_bar(label);
  // The bar does not own the prompt: no destroy function is given, and remove_bar clears the
  // pointer.
  g_object_set_data(G_OBJECT(bar), kViewKey, &prompt);
  state.connections.add<on_prompt_response>(bar, "response", &state);
  // The bar can go first, with its window; the prompt then waits for its web view's end.
  connect<on_bar_destroyed>(bar, "destroy");
  gtk_box_pack_start(top, bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
  return bar;
}

void refuse_unnamed(ViewPermissions& state, WebKitPermissionRequest* request, const Ask& ask,
                    host::PermissionReports::Verdict verdict) {
  webkit_permission_request_deny(request);
  // A page can repeat its requests: what it costs the log stays the same.
  const gint64 now = g_get_monotonic_time();
  // Both times are in microseconds. Refusals at 10.0, 10.2, 10.5 and 11.3 seconds log the first,
  // count the next two and log the fourth with "and 2 more".
  if (now - state.last_refusal_log < G_USEC_PER_SEC) {
    ++state.unlogged_refusals;
    return;
  }
  state.last_refusal_log = now;
  std::string why;
  switch (verdict) {
    case host::PermissionReports::Verdict::SeveralOrigins:
      why = " came while documents of different origins were asking for it; refused without asking, since the "
            "prompt could not name the one that asks";
      break;
    case host::PermissionReports::Verdict::UntoldDocument:
      why = " came while a document that cannot be told (no longer its frame's current one, or of an opaque "
            "origin) was asking for it; refused without asking";
      break;
    default:
      why = " came from no page call the host saw; refused without asking";
      break;
  }
  std::string more;
  if (state.unlogged_refusals > 0) {
    more = " (and " + std::to_string(state.unlogged_refusals) + " more refused since the last of these)";
    state.unlogged_refusals = 0;
  }
  // An empty what comes from a device list, the one judged request without wording of its own.
  log::warn(kLogTarget, "a request to " + (ask.what.empty() ? std::string("list media devices") : ask.what) + why +
                            more);
}

// Repeats for as long as prune returns true. The id is zeroed before the source goes, so that
// keep_pruned can start a new timer and the destructor does not remove a dead one.
gboolean on_prune(ViewPermissions* view_state) {
  auto& state = *view_state;
  if (state.reports.prune(g_get_monotonic_time())) return G_SOURCE_CONTINUE;
  state.prune_source = 0;
  return G_SOURCE_REMOVE;
}

// Reports that no request uses and no settle ends go after their lifetime, request or not.
void keep_pruned(ViewPermissions& state) {
  // At most one timer runs per view, and none is started while the reports hold nothing, so a page
  // that makes no such calls causes no wakeups.
  if (state.prune_source == 0 && state.reports.stored() + state.reports.documents() > 0) {
    state.prune_source = g_timeout_add_seconds(10, callback<on_prune>(), &state);
  }
}

// Takes a request through description, origin, remembered answer, open prompt and new prompt,
// stopping at the first step that settles it. TRUE tells WebKit the request is dealt with, now or
// later; FALSE leaves it to WebKit's default.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, ViewPermissions* view_state) {
  auto& state = *view_state;
  Ask ask = describe(request);
  if (ask.handling == Handling::Default) return FALSE;

  std::string origin = ask.origin;
  // Stays default-constructed for storage access, which no report explains.
  host::DocumentId document;
  if (ask.intent) {
    std::vector<host::IntentKind> kinds = {*ask.intent};
    // A device list may be explained by a camera or microphone call as well as by a listing call.
    if (ask.handling == Handling::DeviceList) kinds.push_back(host::IntentKind::Media);
    auto judgement = state.reports.judge(kinds, ask.handling == Handling::Prompt, g_get_monotonic_time());
    if (judgement.verdict != host::PermissionReports::Verdict::Explained) {
      refuse_unnamed(state, request, ask, judgement.verdict);
      return TRUE;
    }
    origin = std::move(judgement.origin);
    document = judgement.document;
  }
  if (ask.handling == Handling::DeviceList) {
    // Device names follow the camera and microphone answers; nobody is asked for them.
    const bool allowed = state.answers->remembered(origin, {"camera"}) == PermissionAnswer::Allow ||
                         state.answers->remembered(origin, {"microphone"}) == PermissionAnswer::Allow;
    // One of the two is enough: with the camera allowed and the microphone unanswered the list is
    // given, with both unanswered it is refused.
    answer_request(request, allowed);
    return TRUE;
  }
  // Asked before any prompt is looked up, so a settled question shows no bar. For camera and
  // microphone together, an allowed camera with an unanswered microphone still asks, while one
  // blocked kind refuses the pair.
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
    // The wording is compared rather than the kinds, as screen sharing has none. A camera question
    // and a camera and microphone question therefore get separate bars.
    if (prompt->origin == origin && prompt->what == ask.what) {
      prompt->requests.push_back({document, retain(request)});
      return TRUE;
    }
  }
  auto prompt = std::make_unique<Prompt>();
  prompt->origin = origin;
  prompt->what = ask.what;
  prompt->kinds = ask.kinds;
  prompt->requests.push_back({document, retain(request)});
  // The bar is made before the prompt is listed, so a prompt without a place to ask does not enter
  // the list and cannot collect further requests.
  prompt->bar = make_bar(state, *prompt);
  if (prompt->bar == nullptr) {
    // No window to ask in: refused.
    webkit_permission_request_deny(request);
    return TRUE;
  }
  // Moving the unique_ptr leaves the Prompt at the address the bar was given.
  state.prompts.push_back(std::move(prompt));
  return TRUE;
}

// Lets a page's state query agree with what a request would meet, without showing a bar.
gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery* query, ViewPermissions* state) {
  const std::string name = webkit_permission_state_query_get_name(query);
  // These names match the kinds that describe gives, so one string finds the same stored answer.
  // Names outside the set are left to WebKit.
  static const std::set<std::string> known = {"geolocation", "notifications", "camera", "microphone",
                                              "clipboard-read"};
  if (known.count(name) == 0) return FALSE;
  WebKitSecurityOrigin* security = webkit_permission_state_query_get_security_origin(query);
  GCharHandle origin(security != nullptr ? webkit_security_origin_to_string(security) : nullptr);
  // Without an origin string nothing can be looked up, and the state is reported as still to be
  // asked.
  const PermissionAnswer answer = origin ? state->answers->remembered(origin.get(), {name}) : PermissionAnswer::Ask;
  webkit_permission_state_query_finish(query, answer == PermissionAnswer::Allow   ? WEBKIT_PERMISSION_STATE_GRANTED
                                              : answer == PermissionAnswer::Block ? WEBKIT_PERMISSION_STATE_DENIED
                                                                                  : WEBKIT_PERMISSION_STATE_PROMPT);
  return TRUE;
}

// Records the start or the end of one page call. The caller must have checked the variant's type,
// as g_variant_get requires the format to match it.
void on_intent(ViewPermissions& state, GVariant* parameters) {
  const char* kind_name = nullptr;
  guint64 frame = 0;
  guint64 serial = 0;
  guint64 call = 0;
  gboolean starting = FALSE;
  gboolean current = FALSE;
  const char* origin = nullptr;
  // The & in the format borrows the strings from the variant, so kind_name and origin are valid
  // only while parameters lives.
  g_variant_get(parameters, "(&stttbb&s)", &kind_name, &frame, &serial, &call, &starting, &current, &origin);
  const auto kind = host::intent_kind(kind_name);
  if (!kind) return;
  const host::DocumentId document{frame, serial};
  if (starting != FALSE) {
    // A kept function of a document that is no longer current reports as one that cannot be told.
    state.reports.started(document, current != FALSE ? std::optional<std::string>(origin) : std::nullopt, *kind, call,
                          g_get_monotonic_time());
    // Only a start needs the timer check, since a settle adds no report.
    keep_pruned(state);
  } else {
    // Document, kind and call number together pick the report that the earlier start made.
    state.reports.settled(document, *kind, call);
  }
}

// The document messages of the extension (gtk/protocol/frame_messages.hpp) end documents: their
// reports and waiting requests go with them.
gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, ViewPermissions* view_state) {
  auto& state = *view_state;
  const char* name = webkit_user_message_get_name(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (g_strcmp0(name, kPermissionIntentMessage) == 0) {
    // A malformed intent is dropped, yet the message still counts as handled because its name is
    // this handler's own.
    if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(stttbbs)"))) {
      on_intent(state, parameters);
    }
    return TRUE;
  }
  if (g_strcmp0(name, kDocumentCreated) == 0) {
    if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ttb)"))) return FALSE;
    guint64 frame = 0;
    guint64 serial = 0;
    gboolean main_frame = FALSE;
    g_variant_get(parameters, "(ttb)", &frame, &serial, &main_frame);
    const host::DocumentId created{frame, serial};
    state.reports.document_created(created, main_frame != FALSE);
    // The reports and the open prompts are separate records, so both have to be told of the new
    // document.
    end_documents(state, [&](const host::DocumentId& waiting) {
      return host::ended_by(waiting, created, main_frame != FALSE);
    });
  } else if (g_strcmp0(name, kFrameRemoved) == 0) {
    if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(t)"))) return FALSE;
    guint64 frame = 0;
    g_variant_get(parameters, "(t)", &frame);
    state.reports.frame_removed(frame);
    // Removing a frame ends its documents whatever their serial, so the frame alone is compared.
    end_documents(state, [&](const host::DocumentId& waiting) { return waiting.frame == frame; });
  }
  return FALSE;  // the web view's own handler keeps its record of documents too
}

// Every document of the page went with its web process.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, ViewPermissions* view_state) {
  auto& state = *view_state;
  // Only the contents go; the state stays attached, because the view can load again in a new
  // process.
  state.reports.clear();
  end_documents(state, [](const host::DocumentId&) { return true; });
}

}  // namespace

void handle_permissions(WebKitWebContext* context, const std::string& profile_folder) {
  keep_permission_answers(context, profile_folder);
}

void attach_permission_prompts(WebKitWebView* view) {
  // A string_view need not end in a null character and WebKit wants a C string, hence the copy.
  const std::string script(js::kJsPermissionIntents);
  // Injected at document start, the script is in place before the page's own scripts run, and in
  // all frames because a subframe can be the one that asks.
  std::unique_ptr<WebKitUserScript, decltype(&webkit_user_script_unref)> user_script(
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr),
      webkit_user_script_unref);
  // The content manager keeps its own reference, so the handle may drop this one at the end of the
  // function.
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), user_script.get());

  // Pages may ask for the camera and the microphone, as in the Windows browser.
  webkit_settings_set_enable_media_stream(webkit_web_view_get_settings(view), TRUE);

  auto* state = attach(view, kViewKey, std::make_unique<ViewPermissions>());
  state->view = view;
  // The handlers use this pointer without a null check, which is why the context must have been
  // given its answers first.
  state->answers = permission_answers_of(webkit_web_view_get_context(view));
  state->connections.add<on_permission_request>(view, "permission-request", state);
  state->connections.add<on_query_permission_state>(view, "query-permission-state", state);
  state->connections.add<on_user_message>(view, "user-message-received", state);
  state->connections.add<on_web_process_terminated>(view, "web-process-terminated", state);
}

}  // namespace ordavin::gtk
