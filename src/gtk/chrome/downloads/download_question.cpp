/*
 * Decides whether a download started in a web view goes on, waits for the user or is refused, and
 * asks about each origin in a bar at the top of the view's frame. admit_download puts the
 * remembered answer to the view's limits; when the verdict is to ask, the item joins a queue of
 * questions, of which the front one gets a bar. settle ends a question, releases its downloads and
 * brings up the next. All of this lives in state attached to the view, so attach_download_limits
 * has to run before downloads are admitted.
 */
#include "gtk/chrome/downloads/download_question.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "gtk/chrome/permissions/permission_answers.hpp"
#include "gtk/chrome/question_bar.hpp"
#include "gtk/protocol/callbacks.hpp"
#include "gtk/protocol/glib_handles.hpp"
#include "gtk/ui/view_frame.hpp"
#include "host/automatic_downloads.hpp"
#include "support/log.hpp"

namespace ordavin::gtk {
namespace {

using host::AutomaticDownloads;
using host::PermissionAnswer;

constexpr std::string_view kLogTarget = kDownloadsLog;
constexpr const char* kViewKey = "ordavin-download-limits";
constexpr const char* kQuestionKey = "ordavin-download-question";

// Shared by the lookup in admit_download and the storing in settle, so an answer is found under
// the kind it was kept under.
const std::vector<std::string>& kept_kinds() {
  static const std::vector<std::string> kinds{std::string(host::kAutomaticDownloadsKind)};
  return kinds;
}

// Downloads of one origin that wait for the same answer. `bar` and `count` are borrowed from GTK:
// null while the question is queued, and null again once the bar is destroyed.
struct Question {
  std::string origin;
  std::vector<ItemPtr> waiting;
  GtkWidget* bar = nullptr;
  GtkLabel* count = nullptr;  // how many wait, in the bar

  // Does nothing for a queued question; show_front calls it once the label exists. One item gives
  // "1 download is waiting", three give "3 downloads are waiting".
  void show_count() const {
    if (count == nullptr) return;
    const std::size_t n = waiting.size();
    gtk_label_set_text(count, (std::to_string(n) + (n == 1 ? " download is waiting" : " downloads are waiting")).c_str());
  }
};

struct ViewLimits {
  WebKitWebView* view = nullptr;
  PermissionAnswers* answers = nullptr;  // its context's
  AutomaticDownloads limits;
  // The front one is on screen; the others wait their turn, so that many origins asking at once
  // take no more of the window than one.
  std::deque<std::unique_ptr<Question>> questions;
  // Downloads refused since the user's last action, told once in the log.
  unsigned refused_quietly = 0;
  Connections connections;  // the view's and the bars': undone when the view's state goes

  ViewLimits() = default;
  ViewLimits(const ViewLimits&) = delete;
  ViewLimits& operator=(const ViewLimits&) = delete;
  // A bar may outlive this state, so its pointer to the question is cleared before the question is
  // freed; otherwise on_bar_destroyed would write to freed memory. Downloads still waiting are
  // refused, since nobody can answer for them any more.
  ~ViewLimits() {
    for (auto& question : questions) {
      if (question->bar != nullptr) g_object_set_data(G_OBJECT(question->bar), kQuestionKey, nullptr);
      for (const auto& item : question->waiting) refuse_download(item);
    }
  }
};

void show_front(ViewLimits& state);

// Ends the question: its downloads go on or are cancelled, and (with `next`) the next question shows.
void settle(ViewLimits& state, Question* question, bool allow, bool keep, bool next = true) {
  // Looked up by address: a question that is no longer in the queue is left alone, so settling
  // twice is harmless.
  auto owned = std::find_if(state.questions.begin(), state.questions.end(),
                            [question](const auto& q) { return q.get() == question; });
  if (owned == state.questions.end()) return;
  // Leaves the queue before any widget or download is touched, so code called from here on no
  // longer finds it. `taken` keeps it alive to the end of the function.
  std::unique_ptr<Question> taken = std::move(*owned);
  state.questions.erase(owned);
  if (keep && state.answers != nullptr) {
    state.answers->remember(taken->origin, kept_kinds(), allow ? PermissionAnswer::Allow : PermissionAnswer::Block);
  }
  // The limits hear every answer, also one for this time only, which the remembered answers above
  // do not get.
  state.limits.answered(taken->origin, allow, keep);
  log::debug(kLogTarget, taken->origin + (allow ? " may " : " may not ") + "download multiple files" +
                             (keep ? "" : " (this time)") + ": " + std::to_string(taken->waiting.size()) +
                             (allow ? " downloads go on" : " downloads cancelled"));
  if (taken->bar != nullptr) {
    // Cleared first, because destroying the bar runs on_bar_destroyed, which then finds no
    // question to change.
    g_object_set_data(G_OBJECT(taken->bar), kQuestionKey, nullptr);
    gtk_widget_destroy(taken->bar);
  }
  for (const auto& item : taken->waiting) {
    if (allow) {
      resume_download(item, state.view);
    } else {
      refuse_download(item);
    }
  }
  // show_front may call settle again when there is no frame to ask in. Each round takes one
  // question off the queue, so this ends when the queue is empty.
  if (next) show_front(state);
}

// Accept allows and is remembered, Reject blocks and is remembered; any other response gives allow
// = false and keep = false, so nothing is stored.
void on_response(GtkInfoBar* bar, gint response, ViewLimits* view_state) {
  auto& state = *view_state;
  auto* question = static_cast<Question*>(g_object_get_data(G_OBJECT(bar), kQuestionKey));
  if (question == nullptr) return;
  // Closed without an answer: refused this time.
  settle(state, question, response == GTK_RESPONSE_ACCEPT, response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_REJECT);
}

// Keeps show_count from writing to a label that went with its bar; the question itself stays in
// the queue.
void on_bar_destroyed(GtkWidget* widget) {
  if (auto* owner = static_cast<Question*>(g_object_get_data(G_OBJECT(widget), kQuestionKey))) {
    owner->bar = nullptr;
    owner->count = nullptr;
  }
}

// Safe to call after every change to the queue: it returns at once when the queue is empty or the
// front question already has its bar.
void show_front(ViewLimits& state) {
  if (state.questions.empty() || state.questions.front()->bar != nullptr) return;
  Question& question = *state.questions.front();
  GtkBox* top = view_frame_top(state.view);
  if (top == nullptr) {
    // No window to ask in: refused.
    settle(state, &question, false, false);
    // settle has freed `question` and moved on through the queue itself, so nothing here may be
    // used any more.
    return;
  }
  // The origin is escaped, so that a "<" or "&" in it shows as text and cannot break the label's
  // markup.
  GCharHandle markup(g_markup_printf_escaped("<b>%s</b> wants to download multiple files", question.origin.c_str()));
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(label), markup.get());
  GtkWidget* count = gtk_label_new(nullptr);
  gtk_style_context_add_class(gtk_widget_get_style_context(count), "dim-label");
  GtkWidget* text = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  for (GtkWidget* part : {label, count}) {
    gtk_label_set_ellipsize(GTK_LABEL(part), PANGO_ELLIPSIZE_END);
    gtk_label_set_xalign(GTK_LABEL(part), 0);
    gtk_box_pack_start(GTK_BOX(text), part, FALSE, FALSE, 0);
  }
  GtkWidget* bar = new_question_bar(text);
  // A borrowed pointer with no destroy function: whoever frees the question must clear it first,
  // as settle and ~ViewLimits do.
  g_object_set_data(G_OBJECT(bar), kQuestionKey, &question);
  state.connections.add<on_response>(bar, "response", &state);
  // The bar can go first, with its window; the question then waits for its web view's end.
  connect<on_bar_destroyed>(bar, "destroy");
  gtk_box_pack_start(top, bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
  question.bar = bar;
  question.count = GTK_LABEL(count);
  question.show_count();
}

// A button or key the user pressed in the page (never something a page can make).
void user_acted(ViewLimits& state) {
  // Input in the page is what the limits count as the user's action; resetting the counter lets
  // the next refusal be logged as a warning again.
  state.limits.user_action();
  state.refused_quietly = 0;
}

// FALSE passes the event on, so the page still gets the click; the key and touch handlers do the
// same.
gboolean on_button_press(GtkWidget*, GdkEventButton*, ViewLimits* state) {
  user_acted(*state);
  return FALSE;
}

gboolean on_key_press(GtkWidget*, GdkEventKey*, ViewLimits* state) {
  user_acted(*state);
  return FALSE;
}

gboolean on_touch(GtkWidget*, GdkEvent* event, ViewLimits* state) {
  // Only the start of a touch counts; the moves and the end that follow belong to the same action.
  if (event->type == GDK_TOUCH_BEGIN) user_acted(*state);
  return FALSE;
}

// A new document in the main frame: its questions are gone with the old one.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, ViewLimits* view_state) {
  // Until the commit the old document is still in place, so a load that has merely started leaves
  // its questions standing.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto& state = *view_state;
  while (!state.questions.empty()) settle(state, state.questions.back().get(), false, false, false);
  // Comes after the loop, because each settle above still reports an answer for the old document
  // to the limits.
  state.limits.document_replaced();
}

}  // namespace

void attach_download_limits(WebKitWebView* view) {
  auto* state = attach(view, kViewKey, std::make_unique<ViewLimits>());
  state->view = view;
  state->answers = permission_answers_of(webkit_web_view_get_context(view));
  state->connections.add<on_button_press>(view, "button-press-event", state);
  state->connections.add<on_key_press>(view, "key-press-event", state);
  state->connections.add<on_touch>(view, "touch-event", state);
  state->connections.add<on_load_changed>(view, "load-changed", state);
}

// Waiting means that a question now holds the item, and settle or the end of the view's state
// later resumes or refuses it.
Admission admit_download(WebKitWebView* view, const std::string& origin, const ItemPtr& item) {
  ViewLimits* state = attached<ViewLimits>(view, kViewKey);
  if (state == nullptr) {
    log::warn(kLogTarget, "a download that no page of the window started was refused");
    return Admission::Refused;
  }
  // Ask stands for "nothing remembered" here, also when the origin is unknown or there is no
  // store; the verdict is still up to the limits.
  const PermissionAnswer kept = origin.empty() || state->answers == nullptr
                                    ? PermissionAnswer::Ask
                                    : state->answers->remembered(origin, kept_kinds());
  switch (state->limits.start(origin, kept)) {
    case AutomaticDownloads::Verdict::Proceed:
      return Admission::Proceed;
    case AutomaticDownloads::Verdict::Refuse: {
      const std::string why = origin.empty() ? std::string("the document that started it does not say where it is from")
                                             : origin + " may not download multiple files";
      // Three refusals in a row give one warning and three debug lines, so a page that keeps
      // trying cannot flood the log with warnings.
      if (state->refused_quietly++ == 0) {
        log::warn(kLogTarget, "a download a page started on its own was refused (" + why +
                                  "), as are further ones until the user acts in the page");
      }
      log::debug(kLogTarget, "download refused: " + why);
      return Admission::Refused;
    }
    case AutomaticDownloads::Verdict::Ask:
      break;
  }
  // A further download of an origin already asked about joins that question, on screen or queued,
  // instead of adding a second one.
  for (auto& question : state->questions) {
    if (question->origin == origin) {
      question->waiting.push_back(item);
      question->show_count();
      return Admission::Waiting;
    }
  }
  auto question = std::make_unique<Question>();
  question->origin = origin;
  question->waiting.push_back(item);
  state->questions.push_back(std::move(question));
  // Shows the new question only if it is at the front; behind another it stays queued until settle
  // reaches it.
  show_front(*state);
  return Admission::Waiting;
}

}  // namespace ordavin::gtk
