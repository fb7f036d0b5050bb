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

#include "gtk/webext/extension_documents.hpp"
#include "gtk/webext/extension_natives.hpp"
#include "gtk/protocol/frame_messages.hpp"
#include "gtk/protocol/glib_handles.hpp"
#include "gtk/webext/history_keys.hpp"
#include "gtk/protocol/permission_intents.hpp"
#include "support/names.hpp"

namespace ordavin::gtk::js {
extern const std::string_view kJsAnswerDelivery;
}

namespace {

using namespace ordavin;
using namespace ordavin::gtk::extension;
using gtk::adopt;
using gtk::kDocumentCreated;
using gtk::kFrameEval;
using gtk::kFrameRemoved;

std::string name(std::string_view text) { return std::string(text); }

// ---- documents ---------------------------------------------------------------------------------

void define_hidden(JSCValue* object, std::string_view property, Value value) {
  // Configurable, so that the script taking it can delete it; not enumerable.
  jsc_value_object_define_property_data(object, name(property).c_str(), JSC_VALUE_PROPERTY_CONFIGURABLE, value.get());
}

Value variadic(JSCContext* context, GCallback callback, const std::shared_ptr<Document>& document) {
  return adopt(jsc_value_new_function_variadic(context, nullptr, callback, bind(document), free_binding, JSC_TYPE_VALUE));
}

// The message port's post, bound to the document.
Value post_function(JSCContext* context, const std::shared_ptr<Document>& document) {
  return adopt(jsc_value_new_function(context, nullptr, G_CALLBACK(native_post), bind(document), free_binding,
                                      G_TYPE_NONE, 1, JSC_TYPE_VALUE));
}

void forget_frame(gpointer data, GObject*) {
  auto* id = static_cast<guint64*>(data);
  if (g_state != nullptr) {
    auto it = g_state->documents.find(*id);
    if (it != g_state->documents.end()) {
      auto document = it->second;
      g_state->documents.erase(it);
      send_to_view(document, kFrameRemoved, g_variant_new("(t)", *id));
    }
  }
  delete id;
}

std::string origin_of(JSCValue* global) {
  Value origin = adopt(jsc_value_object_get_property(global, "origin"));
  return is_string(origin.get()) ? string_of(origin.get()) : "null";
}

void page_world_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame) {
  auto document = std::make_shared<Document>();
  document->frame_id = webkit_frame_get_id(frame);
  document->serial = (g_state->process_tag << 32) | ++g_state->next_serial;
  document->main_frame = webkit_frame_is_main_frame(frame) != FALSE;
  g_weak_ref_set(&document->frame, frame);
  g_weak_ref_set(&document->page, page);

  auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  Value global = adopt(jsc_context_get_global_object(context.get()));
  // Read before any script of the document has run; it stays the document's for its life.
  document->origin = origin_of(global.get());
  Value deliver = adopt(jsc_context_evaluate(context.get(), gtk::js::kJsAnswerDelivery.data(),
                                             static_cast<gssize>(gtk::js::kJsAnswerDelivery.size())));
  jsc_context_clear_exception(context.get());
  if (deliver && jsc_value_is_function(deliver.get())) document->deliver = std::move(deliver);

  auto previous = g_state->documents.find(document->frame_id);
  const bool known_frame = previous != g_state->documents.end();
  g_state->documents.insert_or_assign(document->frame_id, document);
  if (!known_frame) g_object_weak_ref(G_OBJECT(frame), forget_frame, new guint64(document->frame_id));

  define_hidden(global.get(), names::kNativePost, post_function(context.get(), document));
  define_hidden(global.get(), names::kNativeHandOver, variadic(context.get(), G_CALLBACK(native_hand_over), document));

  send_to_view(document, kDocumentCreated,
               g_variant_new("(ttb)", document->frame_id, document->serial, document->main_frame));
}

void transport_world_cleared(WebKitScriptWorld* world, WebKitFrame* frame) {
  auto it = g_state->documents.find(webkit_frame_get_id(frame));
  if (it == g_state->documents.end()) return;  // no page world: nothing to carry calls for
  auto document = it->second;

  auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  Value global = adopt(jsc_context_get_global_object(context.get()));
  Value natives = adopt(jsc_value_new_object(context.get(), nullptr, nullptr));
  define_hidden(natives.get(), "register", variadic(context.get(), G_CALLBACK(native_register), document));
  define_hidden(natives.get(), "settle", variadic(context.get(), G_CALLBACK(native_settle), document));
  define_hidden(natives.get(), "fail", variadic(context.get(), G_CALLBACK(native_fail), document));
  define_hidden(natives.get(), "post", post_function(context.get(), document));
  const std::string stamp = gtk::document_stamp(g_state->secret, document->frame_id, document->serial);
  define_hidden(natives.get(), "stamp", adopt(jsc_value_new_string(context.get(), stamp.c_str())));
  define_hidden(global.get(), names::kNativeKeyed, std::move(natives));
}

void window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (world == webkit_script_world_get_default()) {
    page_world_cleared(world, page, frame);
  } else if (world == g_state->transport_world) {
    transport_world_cleared(world, frame);
  }
}

// A script from the UI process, for the page world of one document.
gboolean page_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kFrameEval) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(tts)"))) return TRUE;
  guint64 frame_id = 0;
  guint64 serial = 0;
  const char* script = nullptr;
  g_variant_get(parameters, "(tt&s)", &frame_id, &serial, &script);
  auto it = g_state->documents.find(frame_id);
  if (it == g_state->documents.end() || it->second->serial != serial) return TRUE;  // that document is gone
  auto context = page_context(it->second);
  if (!context) return TRUE;
  Value result = adopt(jsc_context_evaluate(context.get(), script, -1));
  jsc_context_clear_exception(context.get());
  return TRUE;
}

void page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(page_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                const GVariant* user_data) {
  g_state = new State();
  if (user_data != nullptr && g_variant_is_of_type(const_cast<GVariant*>(user_data), G_VARIANT_TYPE_BYTESTRING)) {
    gsize size = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(
        g_variant_get_fixed_array(const_cast<GVariant*>(user_data), &size, sizeof(std::uint8_t)));
    g_state->secret.assign(bytes, bytes + size);
  }
  // Documents of different web processes must never share a serial.
  g_state->process_tag = g_random_int();
  g_state->transport_world = webkit_script_world_new_with_name(name(names::kTransportWorld).c_str());
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(window_object_cleared),
                   nullptr);
  g_signal_connect(g_state->transport_world, "window-object-cleared", G_CALLBACK(window_object_cleared), nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(page_created), nullptr);
  ordavin::gtk::install_permission_intents();
  ordavin::gtk::watch_history_keys();
}
