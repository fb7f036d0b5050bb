// The web-process side of permission intents (permission_intents.hpp): every frame gets the
// native function that its intents script takes; each call is sent to the UI process with the
// frame's id and origin. The origin is read in a script world of the extension's own, where
// page scripts cannot replace what answers it.
#include <webkit2/webkit-web-extension.h>

#include <string>

#include "gtk/protocol/glib_handles.hpp"
#include "gtk/protocol/permission_intents.hpp"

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
  auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, g_origin_world));
  auto value = adopt(jsc_context_evaluate(context.get(), "self.origin", -1));
  std::string origin = "null";
  if (value && jsc_value_is_string(value.get())) origin = GCharHandle(jsc_value_to_string(value.get())).get();
  jsc_context_clear_exception(context.get());
  return origin;
}

void on_intent(JSCValue* kind, JSCValue* call, JSCValue* starting, gpointer data) {
  auto* ref = static_cast<FrameRef*>(data);
  if (!jsc_value_is_string(kind) || !jsc_value_is_number(call) || !jsc_value_is_boolean(starting)) return;
  auto page = adopt(static_cast<WebKitWebPage*>(g_weak_ref_get(&ref->page)));
  auto frame = adopt(static_cast<WebKitFrame*>(g_weak_ref_get(&ref->frame)));
  if (!page || !frame) return;
  GCharHandle kind_text(jsc_value_to_string(kind));
  const double number = jsc_value_to_double(call);
  const std::string origin = origin_of(frame.get());
  GVariant* parameters =
      g_variant_new("(sttbs)", kind_text.get(), static_cast<guint64>(webkit_frame_get_id(frame.get())),
                    static_cast<guint64>(number > 0 ? number : 0), jsc_value_to_boolean(starting), origin.c_str());
  webkit_web_page_send_message_to_view(page.get(), webkit_user_message_new(kPermissionIntentMessage, parameters),
                                       nullptr, nullptr, nullptr);
}

void window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  auto* ref = static_cast<FrameRef*>(g_malloc0(sizeof(FrameRef)));
  g_weak_ref_init(&ref->page, page);
  g_weak_ref_init(&ref->frame, frame);
  auto function = adopt(jsc_value_new_function(context.get(), kPermissionIntentFunction, G_CALLBACK(on_intent), ref,
                                               free_frame_ref, G_TYPE_NONE, 3, JSC_TYPE_VALUE, JSC_TYPE_VALUE,
                                               JSC_TYPE_VALUE));
  auto global = adopt(jsc_context_get_global_object(context.get()));
  // Configurable and not enumerable: the intents script deletes it.
  jsc_value_object_define_property_data(global.get(), kPermissionIntentFunction, JSC_VALUE_PROPERTY_CONFIGURABLE,
                                        function.get());
}

}  // namespace

void install_permission_intents() {
  g_origin_world = webkit_script_world_new_with_name("ordavin-origin");
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(window_object_cleared),
                   nullptr);
}

}  // namespace ordavin::gtk
