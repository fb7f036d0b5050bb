// The web-process extension: gives every frame a native function that posts a string to the UI
// process stamped with the frame's own document URL (which page code cannot forge), and
// evaluates the UI process's answers in that same frame.
#include <webkit2/webkit-web-extension.h>

#include "host/gtk/frame_messages.hpp"
#include "host/gtk/history_keys.hpp"

namespace {

using ordavin::gtk::kFrameEval;
using ordavin::gtk::kFrameMessage;
using ordavin::gtk::kNativePost;

// Frames by id, for answers. Weak: a frame that is gone is simply not found.
GHashTable* g_frames = nullptr;  // guint64* -> GWeakRef*

struct Binding {
  GWeakRef page;
  GWeakRef frame;
};

void free_binding(gpointer data) {
  auto* binding = static_cast<Binding*>(data);
  g_weak_ref_clear(&binding->page);
  g_weak_ref_clear(&binding->frame);
  g_free(binding);
}

void free_weak_ref(gpointer data) {
  auto* ref = static_cast<GWeakRef*>(data);
  g_weak_ref_clear(ref);
  g_free(ref);
}

void post(JSCValue* message, gpointer data) {
  auto* binding = static_cast<Binding*>(data);
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&binding->page));
  auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&binding->frame));
  const char* uri = frame != nullptr ? webkit_frame_get_uri(frame) : nullptr;
  // A message whose sender can't be told is dropped.
  if (page != nullptr && frame != nullptr && uri != nullptr) {
    char* body = jsc_value_to_string(message);
    if (body != nullptr) {
      GVariant* parameters = g_variant_new("(sstb)", body, uri, static_cast<guint64>(webkit_frame_get_id(frame)),
                                           webkit_frame_is_main_frame(frame));
      webkit_web_page_send_message_to_view(page, webkit_user_message_new(kFrameMessage, parameters), nullptr, nullptr,
                                           nullptr);
      g_free(body);
    }
  }
  if (frame != nullptr) g_object_unref(frame);
  if (page != nullptr) g_object_unref(page);
}

void forget_frame(gpointer data, GObject*) {
  auto* id = static_cast<guint64*>(data);
  // Only if the entry still names a dead frame (the id might have been taken over).
  if (auto* known = static_cast<GWeakRef*>(g_hash_table_lookup(g_frames, id))) {
    GObject* object = static_cast<GObject*>(g_weak_ref_get(known));
    if (object == nullptr) {
      g_hash_table_remove(g_frames, id);
    } else {
      g_object_unref(object);
    }
  }
  g_free(id);
}

// Each frame is remembered once, and forgotten when its object goes away.
void remember_frame(WebKitFrame* frame) {
  guint64 id = webkit_frame_get_id(frame);
  if (auto* known = static_cast<GWeakRef*>(g_hash_table_lookup(g_frames, &id))) {
    GObject* object = static_cast<GObject*>(g_weak_ref_get(known));
    if (object != nullptr) g_object_unref(object);
    if (object == G_OBJECT(frame)) return;
  }
  auto* key = static_cast<guint64*>(g_malloc(sizeof(guint64)));
  *key = id;
  auto* ref = static_cast<GWeakRef*>(g_malloc0(sizeof(GWeakRef)));
  g_weak_ref_init(ref, frame);
  g_hash_table_replace(g_frames, key, ref);
  auto* notify_id = static_cast<guint64*>(g_malloc(sizeof(guint64)));
  *notify_id = id;
  g_object_weak_ref(G_OBJECT(frame), forget_frame, notify_id);
}

void window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* binding = static_cast<Binding*>(g_malloc0(sizeof(Binding)));
  g_weak_ref_init(&binding->page, page);
  g_weak_ref_init(&binding->frame, frame);
  JSCValue* function = jsc_value_new_function(context, kNativePost, G_CALLBACK(post), binding, free_binding,
                                              G_TYPE_NONE, 1, JSC_TYPE_VALUE);
  JSCValue* global = jsc_context_get_global_object(context);
  // Configurable and not enumerable: the message port script deletes it.
  jsc_value_object_define_property_data(global, kNativePost, JSC_VALUE_PROPERTY_CONFIGURABLE, function);
  g_object_unref(global);
  g_object_unref(function);
  g_object_unref(context);

  remember_frame(frame);
}

gboolean page_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kFrameEval) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ts)"))) return TRUE;
  guint64 frame_id = 0;
  const char* script = nullptr;
  g_variant_get(parameters, "(t&s)", &frame_id, &script);
  auto* ref = static_cast<GWeakRef*>(g_hash_table_lookup(g_frames, &frame_id));
  auto* frame = ref != nullptr ? static_cast<WebKitFrame*>(g_weak_ref_get(ref)) : nullptr;
  if (frame == nullptr) {
    g_hash_table_remove(g_frames, &frame_id);
    return TRUE;
  }
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, webkit_script_world_get_default());
  JSCValue* result = jsc_context_evaluate(context, script, -1);
  if (result != nullptr) g_object_unref(result);
  jsc_context_clear_exception(context);
  g_object_unref(context);
  g_object_unref(frame);
  return TRUE;
}

void page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(page_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_frames = g_hash_table_new_full(g_int64_hash, g_int64_equal, g_free, free_weak_ref);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(window_object_cleared),
                   nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(page_created), nullptr);
  ordavin::gtk::watch_history_keys();
}
