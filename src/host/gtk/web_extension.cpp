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

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/gtk/frame_messages.hpp"
#include "host/gtk/history_keys.hpp"
#include "host/gtk/permission_intents.hpp"
#include "support/names.hpp"

namespace {

using namespace ordavin;
using gtk::kDocumentCreated;
using gtk::kFrameEval;
using gtk::kFrameMessage;
using gtk::kFrameRemoved;

std::string name(std::string_view text) { return std::string(text); }

// A JSCValue we hold a reference on.
struct ValueRef {
  JSCValue* value = nullptr;
  ValueRef() = default;
  explicit ValueRef(JSCValue* v) : value(v != nullptr ? JSC_VALUE(g_object_ref(v)) : nullptr) {}
  ValueRef(const ValueRef&) = delete;
  ValueRef& operator=(const ValueRef&) = delete;
  ValueRef(ValueRef&& other) noexcept : value(other.value) { other.value = nullptr; }
  ValueRef& operator=(ValueRef&& other) noexcept {
    std::swap(value, other.value);
    return *this;
  }
  ~ValueRef() {
    if (value != nullptr) g_object_unref(value);
  }
  explicit operator bool() const { return value != nullptr; }
};

// One document: one load of one frame.
struct Document {
  guint64 frame_id = 0;
  guint64 serial = 0;
  bool main_frame = false;
  std::string origin;
  GWeakRef frame;
  GWeakRef page;
  // The keyed half's entry points, once it has registered them.
  ValueRef call;
  ValueRef message;
  // What the page half runs when a call over the endpoint fails, by the call's number.
  std::map<guint32, ValueRef> failing;
  guint32 next_call = 0;

  Document() {
    g_weak_ref_init(&frame, nullptr);
    g_weak_ref_init(&page, nullptr);
  }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document() {
    g_weak_ref_clear(&frame);
    g_weak_ref_clear(&page);
  }
};

struct State {
  std::vector<std::uint8_t> secret;
  guint64 process_tag = 0;
  guint32 next_serial = 0;
  WebKitScriptWorld* transport_world = nullptr;
  // The current document of every frame of this process, by frame id.
  std::unordered_map<guint64, std::shared_ptr<Document>> documents;
};
State* g_state = nullptr;

bool is_current(const std::shared_ptr<Document>& document) {
  auto it = g_state->documents.find(document->frame_id);
  return it != g_state->documents.end() && it->second == document;
}

void say_dropped(const char* what) {
  std::fprintf(stderr, "ordavin: dropped a page %s: the document that sent it is no longer current\n", what);
  std::fflush(stderr);
}

// The document a native was made for, if it is still its frame's current one.
std::shared_ptr<Document> live_document(gpointer binding, const char* what) {
  auto document = static_cast<std::weak_ptr<Document>*>(binding)->lock();
  if (!document || !is_current(document)) {
    say_dropped(what);
    return nullptr;
  }
  return document;
}

void free_binding(gpointer binding) { delete static_cast<std::weak_ptr<Document>*>(binding); }

gpointer bind(const std::shared_ptr<Document>& document) { return new std::weak_ptr<Document>(document); }

void send_to_view(const std::shared_ptr<Document>& document, const char* message_name, GVariant* parameters) {
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&document->page));
  if (page == nullptr) {
    g_variant_unref(g_variant_ref_sink(parameters));
    return;
  }
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(message_name, parameters), nullptr, nullptr,
                                       nullptr);
  g_object_unref(page);
}

// The JS context of the document's page world; nullptr when its frame is gone.
JSCContext* page_context(const std::shared_ptr<Document>& document) {
  auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&document->frame));
  if (frame == nullptr) return nullptr;
  JSCContext* context = webkit_frame_get_js_context(frame);
  g_object_unref(frame);
  return context;
}

JSCValue* arg(GPtrArray* args, guint i) { return i < args->len ? static_cast<JSCValue*>(args->pdata[i]) : nullptr; }

bool is_string(JSCValue* value) { return value != nullptr && jsc_value_is_string(value); }

// A string value's UTF-8 text, NUL characters and all.
std::string string_of(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  if (bytes == nullptr) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string out(data != nullptr ? data : "", size);
  g_bytes_unref(bytes);
  return out;
}

// A copy of the bytes of an ArrayBuffer or typed array, as an ArrayBuffer of `context`.
JSCValue* copy_buffer(JSCContext* context, JSCValue* value) {
  gsize size = 0;
  const void* data = nullptr;
  if (jsc_value_is_array_buffer(value)) {
    data = jsc_value_array_buffer_get_data(value, &size);
  } else if (jsc_value_is_typed_array(value)) {
    data = jsc_value_typed_array_get_data(value, nullptr);
    size = jsc_value_typed_array_get_size(value);
  } else {
    return nullptr;
  }
  // Made by the context's own ArrayBuffer and filled in place: a buffer over memory of ours would
  // need the engine's caged heap switched off, which this process forbids.
  JSCValue* constructor = jsc_context_get_value(context, "ArrayBuffer");
  JSCValue* buffer = jsc_value_constructor_call(constructor, G_TYPE_DOUBLE, static_cast<double>(size), G_TYPE_NONE);
  g_object_unref(constructor);
  if (buffer == nullptr || !jsc_value_is_array_buffer(buffer)) {
    jsc_context_clear_exception(context);
    if (buffer != nullptr) g_object_unref(buffer);
    return nullptr;
  }
  gsize made = 0;
  void* target = jsc_value_array_buffer_get_data(buffer, &made);
  if (size > 0 && made == size) std::memcpy(target, data, size);
  return buffer;
}

// A value of the page world for the keyed half, without copying: primitives as they are (they
// belong to no world), a buffer or view as that object (the keyed half only hands it to fetch as
// a body, which reads its bytes and runs nothing of the page), an array of strings as a new array
// of the keyed half's world. nullptr for anything else. Nothing goes the other way uncopied: an
// object of the keyed half's world in the page would lead the page to that world's globals.
JSCValue* carry(JSCContext* context, JSCValue* value) {
  if (value == nullptr) return jsc_value_new_undefined(context);
  if (jsc_value_is_undefined(value) || jsc_value_is_null(value) || jsc_value_is_string(value) ||
      jsc_value_is_number(value) || jsc_value_is_boolean(value) || jsc_value_is_array_buffer(value) ||
      jsc_value_is_typed_array(value)) {
    return JSC_VALUE(g_object_ref(value));
  }
  if (jsc_value_is_array(value)) {
    JSCValue* length = jsc_value_object_get_property(value, "length");
    const double count = jsc_value_is_number(length) ? jsc_value_to_double(length) : 0;
    g_object_unref(length);
    GPtrArray* items = g_ptr_array_new_with_free_func(g_object_unref);
    for (guint i = 0; i < count; ++i) {
      JSCValue* item = jsc_value_object_get_property_at_index(value, i);
      if (!is_string(item)) {
        g_object_unref(item);
        g_ptr_array_unref(items);
        return nullptr;
      }
      g_ptr_array_add(items, item);
    }
    JSCValue* array = jsc_value_new_array_from_garray(context, items);
    g_ptr_array_unref(items);
    return array;
  }
  return nullptr;
}

// Calls `function` with `args`; true when it returned without throwing.
bool call_function(JSCValue* function, std::vector<JSCValue*> args) {
  JSCContext* context = jsc_value_get_context(function);
  JSCValue* result = jsc_value_function_callv(function, static_cast<guint>(args.size()), args.data());
  for (JSCValue* value : args) g_object_unref(value);
  if (result != nullptr) g_object_unref(result);
  const bool threw = jsc_context_get_exception(context) != nullptr;
  jsc_context_clear_exception(context);
  return !threw;
}

void run_failing(const std::shared_ptr<Document>& document, guint32 number) {
  auto it = document->failing.find(number);
  if (it == document->failing.end()) return;
  ValueRef failing = std::move(it->second);
  document->failing.erase(it);
  call_function(failing.value, {});
}

// ---- the page world's natives ----------------------------------------------------------------

// window.ipc.postMessage: one string to the UI process, stamped with this document.
void native_post(JSCValue* message, gpointer binding) {
  auto document = live_document(binding, "message");
  if (!document || !is_string(message)) return;
  // The text exactly as posted, NUL characters included: a string variant would cut it short.
  GBytes* body = jsc_value_to_string_as_bytes(message);
  GVariant* bytes = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, body, TRUE);
  g_bytes_unref(body);
  send_to_view(document, kFrameMessage,
               g_variant_new("(@aystt)", bytes, document->origin.c_str(), document->frame_id, document->serial));
}

// The page half's hand-over: ("call", failing, cmd, callback, error, headers, contentType, body,
// secure) or ("message", text).
JSCValue* native_hand_over(GPtrArray* args, gpointer binding) {
  auto document = live_document(binding, "call");
  JSCValue* kind = arg(args, 0);
  if (!document || !is_string(kind)) return nullptr;
  const std::string what = string_of(kind);
  if (what == "message") {
    JSCValue* text = arg(args, 1);
    if (!document->message || !is_string(text)) return nullptr;
    call_function(document->message.value, {JSC_VALUE(g_object_ref(text))});
    return nullptr;
  }
  if (what != "call") return nullptr;
  JSCValue* failing = arg(args, 1);
  if (failing == nullptr || !jsc_value_is_function(failing)) return nullptr;
  const guint32 number = ++document->next_call;
  document->failing.emplace(number, ValueRef(failing));
  if (!document->call) {
    run_failing(document, number);
    return nullptr;
  }
  JSCContext* context = jsc_value_get_context(document->call.value);
  // Each argument of the kind the keyed half expects, so that it never converts a page object
  // (which would run page code with the keyed half's functions on the stack). Only the body may
  // be a buffer or view.
  using Is = gboolean (*)(JSCValue*);
  const Is expected[] = {jsc_value_is_string, jsc_value_is_number, jsc_value_is_number, jsc_value_is_array,
                         jsc_value_is_string, nullptr, jsc_value_is_boolean};
  std::vector<JSCValue*> carried{jsc_value_new_number(context, number)};
  bool ok = true;
  for (guint i = 0; i < std::size(expected) && ok; ++i) {
    JSCValue* given = arg(args, i + 2);
    const bool body = expected[i] == nullptr;
    const bool fits = given != nullptr && (body ? jsc_value_is_string(given) || jsc_value_is_array_buffer(given) ||
                                                      jsc_value_is_typed_array(given)
                                                : expected[i](given) != FALSE);
    JSCValue* value = fits ? carry(context, given) : nullptr;
    if (value == nullptr) {
      ok = false;
    } else {
      carried.push_back(value);
    }
  }
  if (!ok) {
    for (JSCValue* value : carried) g_object_unref(value);
    run_failing(document, number);
    return nullptr;
  }
  if (!call_function(document->call.value, std::move(carried))) run_failing(document, number);
  return nullptr;
}

// ---- the transport world's natives -----------------------------------------------------------

// register(call, message): the keyed half's entry points; the first registration stands.
JSCValue* native_register(GPtrArray* args, gpointer binding) {
  auto document = live_document(binding, "registration");
  JSCValue* call = arg(args, 0);
  JSCValue* message = arg(args, 1);
  if (!document || document->call || call == nullptr || message == nullptr || !jsc_value_is_function(call) ||
      !jsc_value_is_function(message)) {
    return nullptr;
  }
  document->call = ValueRef(call);
  document->message = ValueRef(message);
  return nullptr;
}

// settle(number, target, kind, value): an endpoint answer into the page's callback registry.
// False when the answer cannot be read (JSON that does not parse): the call then goes over the
// message port.
JSCValue* native_settle(GPtrArray* args, gpointer binding) {
  auto document = live_document(binding, "answer");
  JSCContext* own = jsc_context_get_current();
  if (!document) return jsc_value_new_boolean(own, TRUE);  // nowhere to go: dropped, said so
  JSCValue* number = arg(args, 0);
  JSCValue* target = arg(args, 1);
  JSCValue* kind = arg(args, 2);
  JSCValue* value = arg(args, 3);
  if (number == nullptr || !jsc_value_is_number(number) || target == nullptr || !jsc_value_is_number(target) ||
      !is_string(kind) || value == nullptr) {
    return jsc_value_new_boolean(own, FALSE);
  }
  JSCContext* page = page_context(document);
  if (page == nullptr) return jsc_value_new_boolean(own, TRUE);
  const std::string how = string_of(kind);
  JSCValue* result = nullptr;
  if (how == "bytes") {
    result = copy_buffer(page, value);
  } else if ((how == "json" || how == "text") && jsc_value_is_array_buffer(value)) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(jsc_value_array_buffer_get_data(value, &size));
    if (how == "text") {
      GBytes* bytes = g_bytes_new(data, size);
      result = jsc_value_new_string_from_bytes(page, bytes);
      g_bytes_unref(bytes);
    } else if (std::memchr(data, '\0', size) == nullptr) {  // JSON text never holds a raw NUL
      std::string text(data, size);
      result = jsc_value_new_from_json(page, text.c_str());
      if (jsc_context_get_exception(page) != nullptr) {
        jsc_context_clear_exception(page);
        if (result != nullptr) g_object_unref(result);
        result = nullptr;
      }
    }
  }
  if (result == nullptr) {
    g_object_unref(page);
    return jsc_value_new_boolean(own, FALSE);
  }
  document->failing.erase(static_cast<guint32>(jsc_value_to_double(number)));
  JSCValue* global = jsc_context_get_global_object(page);
  JSCValue* bridge = jsc_value_object_get_property(global, name(names::kBridgeGlobal).c_str());
  if (jsc_value_is_object(bridge)) {
    JSCValue* run = jsc_value_object_get_property(bridge, "runCallback");
    if (jsc_value_is_function(run)) {
      JSCValue* id = jsc_value_new_number(page, jsc_value_to_double(target));
      JSCValue* outcome =
          jsc_value_object_invoke_method(bridge, "runCallback", JSC_TYPE_VALUE, id, JSC_TYPE_VALUE, result, G_TYPE_NONE);
      if (outcome != nullptr) g_object_unref(outcome);
      g_object_unref(id);
    }
    g_object_unref(run);
  }
  jsc_context_clear_exception(page);
  g_object_unref(bridge);
  g_object_unref(global);
  g_object_unref(result);
  g_object_unref(page);
  return jsc_value_new_boolean(own, TRUE);
}

// fail(number): the endpoint call failed; the page half sends it over the message port.
JSCValue* native_fail(GPtrArray* args, gpointer binding) {
  auto document = live_document(binding, "call");
  JSCValue* number = arg(args, 0);
  if (document && number != nullptr && jsc_value_is_number(number)) {
    run_failing(document, static_cast<guint32>(jsc_value_to_double(number)));
  }
  return nullptr;
}

// ---- documents ---------------------------------------------------------------------------------

void define_hidden(JSCValue* object, std::string_view property, JSCValue* value) {
  // Configurable, so that the script taking it can delete it; not enumerable.
  jsc_value_object_define_property_data(object, name(property).c_str(), JSC_VALUE_PROPERTY_CONFIGURABLE, value);
  g_object_unref(value);
}

JSCValue* variadic(JSCContext* context, const char* label, GCallback callback,
                   const std::shared_ptr<Document>& document) {
  return jsc_value_new_function_variadic(context, label, callback, bind(document), free_binding, JSC_TYPE_VALUE);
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
  JSCValue* origin = jsc_value_object_get_property(global, "origin");
  std::string out = is_string(origin) ? string_of(origin) : "null";
  g_object_unref(origin);
  return out;
}

void page_world_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame) {
  auto document = std::make_shared<Document>();
  document->frame_id = webkit_frame_get_id(frame);
  document->serial = (g_state->process_tag << 32) | ++g_state->next_serial;
  document->main_frame = webkit_frame_is_main_frame(frame) != FALSE;
  g_weak_ref_set(&document->frame, frame);
  g_weak_ref_set(&document->page, page);

  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* global = jsc_context_get_global_object(context);
  // Read before any script of the document has run; it stays the document's for its life.
  document->origin = origin_of(global);

  auto previous = g_state->documents.find(document->frame_id);
  const bool known_frame = previous != g_state->documents.end();
  g_state->documents.insert_or_assign(document->frame_id, document);
  if (!known_frame) g_object_weak_ref(G_OBJECT(frame), forget_frame, new guint64(document->frame_id));

  define_hidden(global, names::kNativePost,
                jsc_value_new_function(context, nullptr, G_CALLBACK(native_post), bind(document), free_binding,
                                       G_TYPE_NONE, 1, JSC_TYPE_VALUE));
  define_hidden(global, names::kNativeHandOver, variadic(context, nullptr, G_CALLBACK(native_hand_over), document));
  g_object_unref(global);
  g_object_unref(context);

  send_to_view(document, kDocumentCreated,
               g_variant_new("(ttb)", document->frame_id, document->serial, document->main_frame));
}

void transport_world_cleared(WebKitScriptWorld* world, WebKitFrame* frame) {
  auto it = g_state->documents.find(webkit_frame_get_id(frame));
  if (it == g_state->documents.end()) return;  // no page world: nothing to carry calls for
  auto document = it->second;

  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* global = jsc_context_get_global_object(context);
  JSCValue* natives = jsc_value_new_object(context, nullptr, nullptr);
  define_hidden(natives, "register", variadic(context, nullptr, G_CALLBACK(native_register), document));
  define_hidden(natives, "settle", variadic(context, nullptr, G_CALLBACK(native_settle), document));
  define_hidden(natives, "fail", variadic(context, nullptr, G_CALLBACK(native_fail), document));
  define_hidden(natives, "post",
                jsc_value_new_function(context, nullptr, G_CALLBACK(native_post), bind(document), free_binding,
                                       G_TYPE_NONE, 1, JSC_TYPE_VALUE));
  const std::string stamp = gtk::document_stamp(g_state->secret, document->frame_id, document->serial);
  define_hidden(natives, "stamp", jsc_value_new_string(context, stamp.c_str()));
  define_hidden(global, names::kNativeKeyed, natives);
  g_object_unref(global);
  g_object_unref(context);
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
  JSCContext* context = page_context(it->second);
  if (context == nullptr) return TRUE;
  JSCValue* result = jsc_context_evaluate(context, script, -1);
  if (result != nullptr) g_object_unref(result);
  jsc_context_clear_exception(context);
  g_object_unref(context);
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
