// The web-process side of permission intents (permission_intents.hpp): every frame gets the
// native function that its intents script takes; each call is sent to the UI process with the
// frame's id and origin. The origin is read in a script world of the extension's own, where
// page scripts cannot replace what answers it.
#include <webkit2/webkit-web-extension.h>

#include <string>

#include "gtk/protocol/callbacks.hpp"
#include "gtk/protocol/glib_handles.hpp"
#include "gtk/protocol/permission_intents.hpp"
#include "gtk/webext/natives.hpp"

namespace ordavin::gtk {
namespace {

// The extension's world for reading origins, made once when the extension starts.
struct Intents {
  WebKitScriptWorld* origin_world;
};

// What a frame's intent function holds: the frame and its page, weakly.
struct FrameRef {
  FrameRef(WebKitWebPage* p, WebKitFrame* f, WebKitScriptWorld* world) : page(p), frame(f), origin_world(world) {}
  WeakRef<WebKitWebPage> page;
  WeakRef<WebKitFrame> frame;
  WebKitScriptWorld* origin_world;
};

// The frame's origin as the browser serialises it ("null" for an opaque one).
std::string origin_of(WebKitFrame* frame, WebKitScriptWorld* origin_world) {
  auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, origin_world));
  auto value = adopt(jsc_context_evaluate(context.get(), "self.origin", -1));
  std::string origin = "null";
  if (value && jsc_value_is_string(value.get())) origin = GCharHandle(jsc_value_to_string(value.get())).get();
  jsc_context_clear_exception(context.get());
  return origin;
}

void on_intent(JSCValue* kind, JSCValue* call, JSCValue* starting, FrameRef* ref) {
  if (!jsc_value_is_string(kind) || !jsc_value_is_number(call) || !jsc_value_is_boolean(starting)) return;
  auto page = ref->page.get();
  auto frame = ref->frame.get();
  if (!page || !frame) return;
  GCharHandle kind_text(jsc_value_to_string(kind));
  const double number = jsc_value_to_double(call);
  const std::string origin = origin_of(frame.get(), ref->origin_world);
  GVariant* parameters =
      g_variant_new("(sttbs)", kind_text.get(), static_cast<guint64>(webkit_frame_get_id(frame.get())),
                    static_cast<guint64>(number > 0 ? number : 0), jsc_value_to_boolean(starting), origin.c_str());
  webkit_web_page_send_message_to_view(page.get(), webkit_user_message_new(kPermissionIntentMessage, parameters),
                                       nullptr, nullptr, nullptr);
}

void window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, Intents* intents) {
  auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  auto function = native<on_intent>(context.get(), kPermissionIntentFunction,
                                    std::make_unique<FrameRef>(page, frame, intents->origin_world));
  auto global = adopt(jsc_context_get_global_object(context.get()));
  // Configurable and not enumerable: the intents script deletes it.
  jsc_value_object_define_property_data(global.get(), kPermissionIntentFunction, JSC_VALUE_PROPERTY_CONFIGURABLE,
                                        function.get());
}

}  // namespace

void install_permission_intents() {
  connect<window_object_cleared>(webkit_script_world_get_default(), "window-object-cleared",
                                 std::make_unique<Intents>(Intents{webkit_script_world_new_with_name("ordavin-origin")}));
}

}  // namespace ordavin::gtk
