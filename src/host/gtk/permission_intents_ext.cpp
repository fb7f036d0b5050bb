// The web-process side of permission intents (permission_intents.hpp): every frame gets the
// native function that its intents script takes; each call is sent to the UI process with the
// frame's id and origin. The origin is read in a script world of the extension's own, where
// page scripts cannot replace what answers it.
#include <webkit2/webkit-web-extension.h>

#include <string>

#include "host/gtk/permission_intents.hpp"

namespace ordavin::gtk {
namespace {

WebKitScriptWorld* g_origin_world = nullptr;

struct FrameRef {
  GWeakRef page;
  GWeakRef frame;
};

void free_frame_ref(gpointer data) {
  auto* ref = static_cast<FrameRef*>(data);
  g_weak_ref_clear(&ref->page);
  g_weak_ref_clear(&ref->frame);
  g_free(ref);
}

// The frame's origin as the browser serialises it ("null" for an opaque one).
std::string origin_of(WebKitFrame* frame) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, g_origin_world);
  JSCValue* value = jsc_context_evaluate(context, "self.origin", -1);
  std::string origin = "null";
  if (value != nullptr && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    origin = text;
    g_free(text);
  }
  if (value != nullptr) g_object_unref(value);
  jsc_context_clear_exception(context);
  g_object_unref(context);
  return origin;
}

void on_intent(JSCValue* kind, JSCValue* call, JSCValue* starting, gpointer data) {
  auto* ref = static_cast<FrameRef*>(data);
  if (!jsc_value_is_string(kind) || !jsc_value_is_number(call) || !jsc_value_is_boolean(starting)) return;
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&ref->page));
  auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&ref->frame));
  if (page != nullptr && frame != nullptr) {
    char* kind_text = jsc_value_to_string(kind);
    const double number = jsc_value_to_double(call);
    const std::string origin = origin_of(frame);
    GVariant* parameters =
        g_variant_new("(sttbs)", kind_text, static_cast<guint64>(webkit_frame_get_id(frame)),
                      static_cast<guint64>(number > 0 ? number : 0), jsc_value_to_boolean(starting), origin.c_str());
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(kPermissionIntentMessage, parameters), nullptr,
                                         nullptr, nullptr);
    g_free(kind_text);
  }
  if (frame != nullptr) g_object_unref(frame);
  if (page != nullptr) g_object_unref(page);
}

void window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* ref = static_cast<FrameRef*>(g_malloc0(sizeof(FrameRef)));
  g_weak_ref_init(&ref->page, page);
  g_weak_ref_init(&ref->frame, frame);
  JSCValue* function = jsc_value_new_function(context, kPermissionIntentFunction, G_CALLBACK(on_intent), ref,
                                              free_frame_ref, G_TYPE_NONE, 3, JSC_TYPE_VALUE, JSC_TYPE_VALUE,
                                              JSC_TYPE_VALUE);
  JSCValue* global = jsc_context_get_global_object(context);
  // Configurable and not enumerable: the intents script deletes it.
  jsc_value_object_define_property_data(global, kPermissionIntentFunction, JSC_VALUE_PROPERTY_CONFIGURABLE, function);
  g_object_unref(global);
  g_object_unref(function);
  g_object_unref(context);
}

}  // namespace

void install_permission_intents() {
  g_origin_world = webkit_script_world_new_with_name("ordavin-origin");
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(window_object_cleared),
                   nullptr);
}

}  // namespace ordavin::gtk
