// The web-process extension: binds every document's page scripts to that one document.
//
// Each time a frame's global object is cleared for a new document, that document gets a serial
// of its own and its origin is read; both stay fixed for the document's life, whatever it does
// later. The document's page world then gets the message port's native post and the hand-over to
// the keyed transport; its transport world (a script world of its own, which page scripts cannot
// reach) gets the keyed half's natives and the document's stamp. Every native is bound to its
// document: called once the frame has moved on to another document, from whatever global, it
// does nothing but say so. Messages to the UI process name the document; scripts from the UI
// process run only in the document they name.
#include <webkit2/webkit-web-extension.h>

#include <memory>
#include <string>

#include "gtk/webext/engine_natives.hpp"
#include "gtk/webext/extension_documents.hpp"
#include "gtk/webext/extension_natives.hpp"
#include "gtk/webext/natives.hpp"
#include "gtk/protocol/callbacks.hpp"
#include "gtk/protocol/frame_messages.hpp"
#include "gtk/protocol/glib_handles.hpp"
#include "gtk/webext/history_keys.hpp"
#include "gtk/webext/permission_intents_ext.hpp"
#include "support/names.hpp"

namespace ordavin::gtk::js {
extern const std::string_view kJsAnswerDelivery;
}

namespace {

using namespace ordavin;
using namespace ordavin::gtk::extension;
using gtk::adopt;
using gtk::connect;
using gtk::EngineContext;
using gtk::EngineObject;
using gtk::EngineString;
using gtk::engine_native;
using gtk::native;
using gtk::kDocumentCreated;
using gtk::kFrameAnswerJson;
using gtk::kFrameAnswerNumbers;
using gtk::kFrameEval;
using gtk::kFrameRemoved;

std::string name(std::string_view text) { return std::string(text); }

// ---- documents ---------------------------------------------------------------------------------

void define_hidden(JSCValue* object, std::string_view property, Value value) {
  // Configurable, so that the script taking it can delete it; not enumerable.
  jsc_value_object_define_property_data(object, name(property).c_str(), JSC_VALUE_PROPERTY_CONFIGURABLE, value.get());
}

// A native of the document's: bound to it, weakly.
template <auto Handler>
Value bound(JSCContext* context, State& state, const std::shared_ptr<Document>& document) {
  return native<Handler>(context, nullptr, std::make_unique<Binding>(Binding{&state, document}));
}

// The same, of the engine's API.
template <auto Handler>
JSObjectRef engine_bound(JSContextRef context, State& state, const std::shared_ptr<Document>& document) {
  return engine_native<Handler>(context, std::make_unique<Binding>(Binding{&state, document}));
}

// A frame of this process, followed until it goes.
struct FrameWatch {
  State* state;
  guint64 frame_id;
};

void forget_frame(FrameWatch* data, GObject*) {
  std::unique_ptr<FrameWatch> watch(data);
  State& state = *watch->state;
  auto it = state.documents.find(watch->frame_id);
  if (it != state.documents.end()) {
    auto document = it->second;
    state.documents.erase(it);
    send_to_view(document, kFrameRemoved, g_variant_new("(t)", watch->frame_id));
  }
}

std::string origin_of(JSCValue* global) {
  Value origin = adopt(jsc_value_object_get_property(global, "origin"));
  return is_string(origin.get()) ? string_of(origin.get()) : "null";
}

void page_world_cleared(State& state, WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame) {
  auto document = std::make_shared<Document>();
  document->frame_id = webkit_frame_get_id(frame);
  document->serial = (state.process_tag << 32) | ++state.next_serial;
  document->main_frame = webkit_frame_is_main_frame(frame) != FALSE;
  document->frame.set(frame);
  document->page.set(page);

  auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  document->page_world = EngineContext(gtk::engine_context(frame, world));
  JSGlobalContextRef engine = document->page_world.get();
  Value global = adopt(jsc_context_get_global_object(context.get()));
  // Read before any script of the document has run; it stays the document's for its life.
  document->origin = origin_of(global.get());
  EngineString delivery = gtk::engine_string(std::string(gtk::js::kJsAnswerDelivery).c_str());
  JSValueRef delivery_function = JSEvaluateScript(engine, delivery.get(), nullptr, nullptr, 1, nullptr);
  if (delivery_function != nullptr && JSValueIsObject(engine, delivery_function) &&
      JSObjectIsFunction(engine, JSValueToObject(engine, delivery_function, nullptr))) {
    document->deliver = EngineObject(engine, JSValueToObject(engine, delivery_function, nullptr));
  }

  auto previous = state.documents.find(document->frame_id);
  const bool known_frame = previous != state.documents.end();
  state.documents.insert_or_assign(document->frame_id, document);
  if (!known_frame) g_object_weak_ref(G_OBJECT(frame), gtk::weak_notify<forget_frame>(), new FrameWatch{&state, document->frame_id});

  define_hidden(global.get(), names::kNativePost, bound<native_post>(context.get(), state, document));
  // Configurable, so that the script taking it can delete it; neither writable nor enumerable.
  // A window that an earlier document of the frame handed over to this one (the initial empty
  // document's) may still have that document's: it goes first, so that this one is defined in
  // its place, not written into it.
  EngineString hand_over = gtk::engine_string(name(names::kNativeHandOver).c_str());
  JSObjectRef page_global = JSContextGetGlobalObject(engine);
  JSObjectDeleteProperty(engine, page_global, hand_over.get(), nullptr);
  JSObjectSetProperty(engine, page_global, hand_over.get(), engine_bound<native_hand_over>(engine, state, document),
                      kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum, nullptr);
  define_permission_intent(context.get(), global.get(), state, document);

  send_to_view(document, kDocumentCreated,
               g_variant_new("(ttb)", document->frame_id, document->serial, document->main_frame));
}

void transport_world_cleared(State& state, WebKitScriptWorld* world, WebKitFrame* frame) {
  auto it = state.documents.find(webkit_frame_get_id(frame));
  if (it == state.documents.end()) return;  // no page world: nothing to carry calls for
  auto document = it->second;

  auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  document->transport_world = EngineContext(gtk::engine_context(frame, world));
  JSGlobalContextRef engine = document->transport_world.get();
  Value global = adopt(jsc_context_get_global_object(context.get()));
  Value natives = adopt(jsc_value_new_object(context.get(), nullptr, nullptr));
  const auto engine_natives = [&](const char* property, JSObjectRef native) {
    define_hidden(natives.get(), property, gtk::wrap_engine_value(context.get(), engine, native));
  };
  engine_natives("register", engine_bound<native_register>(engine, state, document));
  engine_natives("settle", engine_bound<native_settle>(engine, state, document));
  engine_natives("fail", engine_bound<native_fail>(engine, state, document));
  define_hidden(natives.get(), "post", bound<native_post>(context.get(), state, document));
  const std::string stamp = gtk::document_stamp(state.secret, document->frame_id, document->serial);
  define_hidden(natives.get(), "stamp", adopt(jsc_value_new_string(context.get(), stamp.c_str())));
  define_hidden(global.get(), names::kNativeKeyed, std::move(natives));
}

void window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, State* state) {
  if (world == webkit_script_world_get_default()) {
    page_world_cleared(*state, world, page, frame);
  } else if (world == state->transport_world) {
    transport_world_cleared(*state, world, frame);
  }
}

// A binary answer from the UI process, for one callback of one document.
void answer_numbers(GVariant* parameters, State* state) {
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ttuay)"))) return;
  guint64 frame_id = 0;
  guint64 serial = 0;
  guint32 callback = 0;
  GVariant* bytes = nullptr;
  g_variant_get(parameters, "(ttu@ay)", &frame_id, &serial, &callback, &bytes);
  gtk::GVariantHandle owned(bytes);
  auto it = state->documents.find(frame_id);
  if (it == state->documents.end() || it->second->serial != serial) return;  // that document is gone
  gsize size = 0;
  const void* data = g_variant_get_fixed_array(bytes, &size, 1);
  deliver_numbers(it->second, callback, data, size);
}

// An answer as JSON text from the UI process, for one callback of one document.
void answer_json(GVariant* parameters, State* state) {
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ttus)"))) return;
  guint64 frame_id = 0;
  guint64 serial = 0;
  guint32 callback = 0;
  const char* json = nullptr;
  g_variant_get(parameters, "(ttu&s)", &frame_id, &serial, &callback, &json);
  auto it = state->documents.find(frame_id);
  if (it == state->documents.end() || it->second->serial != serial) return;  // that document is gone
  deliver_json(it->second, callback, json);
}

// A script or an answer from the UI process, for the page world of one document.
gboolean page_message(WebKitWebPage*, WebKitUserMessage* message, State* state) {
  const char* message_name = webkit_user_message_get_name(message);
  if (g_strcmp0(message_name, kFrameAnswerNumbers) == 0) {
    answer_numbers(webkit_user_message_get_parameters(message), state);
    return TRUE;
  }
  if (g_strcmp0(message_name, kFrameAnswerJson) == 0) {
    answer_json(webkit_user_message_get_parameters(message), state);
    return TRUE;
  }
  if (g_strcmp0(message_name, kFrameEval) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(tts)"))) return TRUE;
  guint64 frame_id = 0;
  guint64 serial = 0;
  const char* script = nullptr;
  g_variant_get(parameters, "(tt&s)", &frame_id, &serial, &script);
  auto it = state->documents.find(frame_id);
  if (it == state->documents.end() || it->second->serial != serial) return TRUE;  // that document is gone
  auto context = page_context(it->second);
  if (!context) return TRUE;
  Value result = adopt(jsc_context_evaluate(context.get(), script, -1));
  jsc_context_clear_exception(context.get());
  return TRUE;
}

void page_created(WebKitWebExtension*, WebKitWebPage* page, State* state) {
  connect<page_message>(page, "user-message-received", state);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                const GVariant* user_data) {
  // The extension's state lives as long as the process; its handlers reach it through their data.
  auto* state = new State();
  if (user_data != nullptr && g_variant_is_of_type(const_cast<GVariant*>(user_data), G_VARIANT_TYPE_BYTESTRING)) {
    gsize size = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(
        g_variant_get_fixed_array(const_cast<GVariant*>(user_data), &size, sizeof(std::uint8_t)));
    state->secret.assign(bytes, bytes + size);
  }
  // Documents of different web processes must never share a serial.
  state->process_tag = g_random_int();
  state->transport_world = webkit_script_world_new_with_name(name(names::kTransportWorld).c_str());
  connect<window_object_cleared>(webkit_script_world_get_default(), "window-object-cleared", state);
  connect<window_object_cleared>(state->transport_world, "window-object-cleared", state);
  connect<page_created>(extension, "page-created", state);
  ordavin::gtk::watch_history_keys();
}
