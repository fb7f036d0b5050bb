#include "gtk/webext/extension_natives.hpp"

#include <cstring>
#include <string>
#include <vector>

#include "gtk/webext/extension_documents.hpp"
#include "gtk/protocol/frame_messages.hpp"

namespace ordavin::gtk::extension {
namespace {

// A copy of the bytes of an ArrayBuffer or typed array, as an ArrayBuffer of `context`.
Value copy_buffer(JSCContext* context, JSCValue* value) {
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
  Value constructor = adopt(jsc_context_get_value(context, "ArrayBuffer"));
  Value buffer =
      adopt(jsc_value_constructor_call(constructor.get(), G_TYPE_DOUBLE, static_cast<double>(size), G_TYPE_NONE));
  if (!buffer || !jsc_value_is_array_buffer(buffer.get())) {
    jsc_context_clear_exception(context);
    return nullptr;
  }
  gsize made = 0;
  void* target = jsc_value_array_buffer_get_data(buffer.get(), &made);
  if (size > 0 && made == size) std::memcpy(target, data, size);
  return buffer;
}

// A value of the page world for the keyed half, without copying: primitives as they are (they
// belong to no world), a buffer or view as that object (the keyed half only hands it to fetch as
// a body, which reads its bytes and runs nothing of the page), an array of strings as a new array
// of the keyed half's world. Empty for anything else. Nothing goes the other way uncopied: an
// object of the keyed half's world in the page would lead the page to that world's globals.
Value carry(JSCContext* context, JSCValue* value) {
  if (value == nullptr) return adopt(jsc_value_new_undefined(context));
  if (jsc_value_is_undefined(value) || jsc_value_is_null(value) || jsc_value_is_string(value) ||
      jsc_value_is_number(value) || jsc_value_is_boolean(value) || jsc_value_is_array_buffer(value) ||
      jsc_value_is_typed_array(value)) {
    return retain(value);
  }
  if (!jsc_value_is_array(value)) return nullptr;
  Value length = adopt(jsc_value_object_get_property(value, "length"));
  const double count = jsc_value_is_number(length.get()) ? jsc_value_to_double(length.get()) : 0;
  std::unique_ptr<GPtrArray, decltype(&g_ptr_array_unref)> items(g_ptr_array_new_with_free_func(g_object_unref),
                                                                 g_ptr_array_unref);
  for (guint i = 0; i < count; ++i) {
    Value item = adopt(jsc_value_object_get_property_at_index(value, i));
    if (!is_string(item.get())) return nullptr;
    g_ptr_array_add(items.get(), item.release());
  }
  return adopt(jsc_value_new_array_from_garray(context, items.get()));
}

// Calls `function` with `args`; true when it returned without throwing.
bool call_function(JSCValue* function, const std::vector<Value>& args) {
  JSCContext* context = jsc_value_get_context(function);
  std::vector<JSCValue*> raw;
  raw.reserve(args.size());
  for (const Value& value : args) raw.push_back(value.get());
  Value result = adopt(jsc_value_function_callv(function, static_cast<guint>(raw.size()), raw.data()));
  const bool threw = jsc_context_get_exception(context) != nullptr;
  jsc_context_clear_exception(context);
  return !threw;
}

void run_failing(const std::shared_ptr<Document>& document, guint32 number) {
  auto it = document->failing.find(number);
  if (it == document->failing.end()) return;
  Value failing = std::move(it->second);
  document->failing.erase(it);
  call_function(failing.get(), {});
}

Value boolean(JSCContext* context, bool value) { return adopt(jsc_value_new_boolean(context, value ? TRUE : FALSE)); }

}  // namespace

// ---- the page world's natives ----------------------------------------------------------------

void native_post(JSCValue* message, Binding* binding) {
  auto document = live_document(binding, "message");
  if (!document || !is_string(message)) return;
  // The text exactly as posted, NUL characters included: a string variant would cut it short.
  GBytesHandle body(jsc_value_to_string_as_bytes(message));
  GVariant* bytes = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, body.get(), TRUE);
  send_to_view(document, kFrameMessage,
               g_variant_new("(@aystt)", bytes, document->origin.c_str(), document->frame_id, document->serial));
}

// ("call", failing, cmd, callback, error, headers, contentType, body, secure) or ("message", text).
JSCValue* native_hand_over(GPtrArray* args, Binding* binding) {
  auto document = live_document(binding, "call");
  JSCValue* kind = arg(args, 0);
  if (!document || !is_string(kind)) return nullptr;
  const std::string what = string_of(kind);
  if (what == "message") {
    JSCValue* text = arg(args, 1);
    if (!document->message || !is_string(text)) return nullptr;
    std::vector<Value> carried;
    carried.push_back(retain(text));
    call_function(document->message.get(), carried);
    return nullptr;
  }
  if (what != "call") return nullptr;
  JSCValue* failing = arg(args, 1);
  if (failing == nullptr || !jsc_value_is_function(failing)) return nullptr;
  const guint32 number = ++document->next_call;
  document->failing.emplace(number, retain(failing));
  if (!document->call) {
    run_failing(document, number);
    return nullptr;
  }
  JSCContext* context = jsc_value_get_context(document->call.get());
  // Each argument of the kind the keyed half expects, so that it never converts a page object
  // (which would run page code with the keyed half's functions on the stack). Only the body may
  // be a buffer or view.
  using Is = gboolean (*)(JSCValue*);
  const Is expected[] = {jsc_value_is_string, jsc_value_is_number, jsc_value_is_number, jsc_value_is_array,
                         jsc_value_is_string, nullptr, jsc_value_is_boolean};
  std::vector<Value> carried;
  carried.push_back(adopt(jsc_value_new_number(context, number)));
  for (guint i = 0; i < std::size(expected); ++i) {
    JSCValue* given = arg(args, i + 2);
    const bool body = expected[i] == nullptr;
    const bool fits = given != nullptr && (body ? jsc_value_is_string(given) || jsc_value_is_array_buffer(given) ||
                                                      jsc_value_is_typed_array(given)
                                                : expected[i](given) != FALSE);
    Value value = fits ? carry(context, given) : nullptr;
    if (!value) {
      run_failing(document, number);
      return nullptr;
    }
    carried.push_back(std::move(value));
  }
  if (!call_function(document->call.get(), carried)) run_failing(document, number);
  return nullptr;
}

// ---- the transport world's natives -----------------------------------------------------------

// register(call, message): the keyed half's entry points; the first registration stands.
JSCValue* native_register(GPtrArray* args, Binding* binding) {
  auto document = live_document(binding, "registration");
  JSCValue* call = arg(args, 0);
  JSCValue* message = arg(args, 1);
  if (!document || document->call || call == nullptr || message == nullptr || !jsc_value_is_function(call) ||
      !jsc_value_is_function(message)) {
    return nullptr;
  }
  document->call = retain(call);
  document->message = retain(message);
  return nullptr;
}

// settle(number, target, kind, value): an endpoint answer into the page's callback registry,
// with one call into the page world. `kind` says what `value` is: "bytes" (the body, copied into
// the page world), "text", or "json" (JSON text, read into the page world there). Undefined when
// the answer was delivered, or dropped with its document; false when it cannot be read (JSON that
// does not parse): the call then goes over the message port.
JSCValue* native_settle(GPtrArray* args, Binding* binding) {
  auto document = live_document(binding, "answer");
  if (!document) return nullptr;  // nowhere to go: dropped, said so
  JSCValue* number = arg(args, 0);
  JSCValue* target = arg(args, 1);
  JSCValue* kind = arg(args, 2);
  JSCValue* value = arg(args, 3);
  const auto unreadable = [] { return boolean(jsc_context_get_current(), false).release(); };
  if (number == nullptr || !jsc_value_is_number(number) || target == nullptr || !jsc_value_is_number(target) ||
      !is_string(kind) || value == nullptr || !document->deliver) {
    return unreadable();
  }
  JSCContext* page = jsc_value_get_context(document->deliver.get());
  const std::string how = string_of(kind);
  Value answer;
  if (how == "bytes") {
    answer = copy_buffer(page, value);
  } else if ((how == "text" || how == "json") && is_string(value)) {
    answer = retain(value);  // a string belongs to no world
  }
  if (!answer) return unreadable();
  Value delivered = adopt(jsc_value_function_call(document->deliver.get(), G_TYPE_DOUBLE, jsc_value_to_double(target),
                                                  G_TYPE_STRING, how == "json" ? "json" : "value", JSC_TYPE_VALUE,
                                                  answer.get(), G_TYPE_NONE));
  jsc_context_clear_exception(page);
  if (!delivered || (jsc_value_is_boolean(delivered.get()) && !jsc_value_to_boolean(delivered.get()))) {
    return unreadable();
  }
  document->failing.erase(static_cast<guint32>(jsc_value_to_double(number)));
  return nullptr;
}

// fail(number): the endpoint call failed; the page half sends it over the message port.
JSCValue* native_fail(GPtrArray* args, Binding* binding) {
  auto document = live_document(binding, "call");
  JSCValue* number = arg(args, 0);
  if (document && number != nullptr && jsc_value_is_number(number)) {
    run_failing(document, static_cast<guint32>(jsc_value_to_double(number)));
  }
  return nullptr;
}

// ---- answers from the UI process -------------------------------------------------------------

void deliver_numbers(const std::shared_ptr<Document>& document, guint32 callback, const void* data, gsize size) {
  if (!document->deliver) {
    g_warning("a binary answer for a document without its answer delivery was dropped");
    return;
  }
  JSCContext* page = jsc_value_get_context(document->deliver.get());
  // Made by the engine itself, not by the page's Uint8Array, which a page script may replace.
  Value bytes = adopt(jsc_value_new_typed_array(page, JSC_TYPED_ARRAY_UINT8, size));
  if (!bytes || !jsc_value_is_typed_array(bytes.get())) {
    jsc_context_clear_exception(page);
    g_warning("a binary answer of %" G_GSIZE_FORMAT " bytes could not be made", size);
    return;
  }
  gsize made = 0;
  void* target = jsc_value_typed_array_get_data(bytes.get(), &made);
  if (size > 0 && made == size) std::memcpy(target, data, size);
  Value delivered = adopt(jsc_value_function_call(document->deliver.get(), G_TYPE_DOUBLE, static_cast<double>(callback),
                                                  G_TYPE_STRING, "numbers", JSC_TYPE_VALUE, bytes.get(), G_TYPE_DOUBLE,
                                                  static_cast<double>(size), G_TYPE_NONE));
  jsc_context_clear_exception(page);
}

void deliver_json(const std::shared_ptr<Document>& document, guint32 callback, const char* json) {
  if (!document->deliver) {
    g_warning("an answer for a document without its answer delivery was dropped");
    return;
  }
  JSCContext* page = jsc_value_get_context(document->deliver.get());
  Value delivered = adopt(jsc_value_function_call(document->deliver.get(), G_TYPE_DOUBLE, static_cast<double>(callback),
                                                  G_TYPE_STRING, "json", G_TYPE_STRING, json, G_TYPE_NONE));
  jsc_context_clear_exception(page);
  if (delivered && jsc_value_is_boolean(delivered.get()) && !jsc_value_to_boolean(delivered.get())) {
    g_warning("an answer that is not JSON text was dropped");
  }
}

}  // namespace ordavin::gtk::extension
