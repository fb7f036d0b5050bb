#include "gtk/webext/extension_natives.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gtk/webext/extension_documents.hpp"
#include "gtk/protocol/frame_messages.hpp"

namespace ordavin::gtk::extension {
namespace {

// The bytes of an ArrayBuffer or typed array of the transport world, copied into a new
// ArrayBuffer of the page world made by the engine itself (not by the page's ArrayBuffer, which a
// page script may replace). Null for anything else.
JSValueRef copy_buffer(JSContextRef page, JSContextRef from, JSValueRef value) {
  const JSTypedArrayType type = JSValueGetTypedArrayType(from, value, nullptr);
  if (type == kJSTypedArrayTypeNone) return nullptr;
  JSObjectRef object = JSValueToObject(from, value, nullptr);
  JSObjectRef source = type == kJSTypedArrayTypeArrayBuffer ? object : JSObjectGetTypedArrayBuffer(from, object, nullptr);
  if (source == nullptr) return nullptr;
  const std::size_t offset = type == kJSTypedArrayTypeArrayBuffer ? 0 : JSObjectGetTypedArrayByteOffset(from, object, nullptr);
  const std::size_t size = type == kJSTypedArrayTypeArrayBuffer ? JSObjectGetArrayBufferByteLength(from, object, nullptr)
                                                                 : JSObjectGetTypedArrayByteLength(from, object, nullptr);
  // Filled in place: a buffer over memory of ours would need the engine's caged heap switched
  // off, which this process forbids.
  JSValueRef exception = nullptr;
  JSObjectRef bytes = JSObjectMakeTypedArray(page, kJSTypedArrayTypeUint8Array, size, &exception);
  if (bytes == nullptr || exception != nullptr) return nullptr;
  JSObjectRef buffer = JSObjectGetTypedArrayBuffer(page, bytes, nullptr);
  if (buffer == nullptr || JSObjectGetArrayBufferByteLength(page, buffer, nullptr) != size) return nullptr;
  if (size > 0) {
    // Both pointers taken after the last allocation: the engine promises them only until its next call.
    void* target = JSObjectGetArrayBufferBytesPtr(page, buffer, nullptr);
    const auto* data = static_cast<const std::uint8_t*>(JSObjectGetArrayBufferBytesPtr(from, source, nullptr));
    if (target == nullptr || data == nullptr) return nullptr;
    std::memcpy(target, data + offset, size);
  }
  return buffer;
}

// An array of strings of the page world as a new array of the transport world, element by
// element (each in the new array as soon as it is read, where the collector finds it). Null when
// it is not an array of strings, or reading it threw.
JSValueRef carry_strings(JSContextRef page, JSContextRef keyed, JSValueRef value) {
  if (!JSValueIsArray(page, value)) return nullptr;
  JSObjectRef list = JSValueToObject(page, value, nullptr);
  static JSStringRef const length_name = JSStringCreateWithUTF8CString("length");
  JSValueRef exception = nullptr;
  JSValueRef length = JSObjectGetProperty(page, list, length_name, &exception);
  if (exception != nullptr) return nullptr;
  const double count = JSValueIsNumber(page, length) ? JSValueToNumber(page, length, nullptr) : 0;
  JSObjectRef carried = JSObjectMakeArray(keyed, 0, nullptr, nullptr);
  if (carried == nullptr) return nullptr;
  for (unsigned i = 0; i < count; ++i) {
    JSValueRef item = JSObjectGetPropertyAtIndex(page, list, i, &exception);
    if (exception != nullptr || !JSValueIsString(page, item)) return nullptr;
    JSObjectSetPropertyAtIndex(keyed, carried, i, item, &exception);
    if (exception != nullptr) return nullptr;
  }
  return carried;
}

// Calls `function` with `args` in `context`; true when it returned without throwing.
bool call_function(JSContextRef context, JSObjectRef function, std::size_t count, const JSValueRef* args) {
  JSValueRef exception = nullptr;
  JSObjectCallAsFunction(context, function, nullptr, count, args, &exception);
  return exception == nullptr;
}

void run_failing(const std::shared_ptr<Document>& document, guint32 number) {
  auto it = document->failing.find(number);
  if (it == document->failing.end()) return;
  EngineObject failing = std::move(it->second);
  document->failing.erase(it);
  call_function(document->page_world.get(), failing.get(), 0, nullptr);
}

bool is_function(JSContextRef context, JSValueRef value) {
  return value != nullptr && JSValueIsObject(context, value) &&
         JSObjectIsFunction(context, JSValueToObject(context, value, nullptr));
}

bool is_text(JSContextRef context, JSValueRef value, const char* text) {
  if (value == nullptr || !JSValueIsString(context, value)) return false;
  EngineString string(JSValueToStringCopy(context, value, nullptr));
  return string && JSStringIsEqualToUTF8CString(string.get(), text);
}

JSValueRef at(std::size_t count, const JSValueRef args[], std::size_t i) { return i < count ? args[i] : nullptr; }

// What the page world's delivery is told a value is (js/answer_delivery.js).
enum class Delivery { Value, Json, Numbers };

// Runs the document's delivery for callback `callback` with `value` of the page world (and, for
// numbers, their count). False when it said that it could not read the value (JSON that does not
// parse); true otherwise, a callback of the page's that throws included.
bool deliver(const Document& document, double callback, Delivery kind, JSValueRef value, double length = 0) {
  static JSStringRef const kinds[] = {JSStringCreateWithUTF8CString("value"), JSStringCreateWithUTF8CString("json"),
                                      JSStringCreateWithUTF8CString("numbers")};
  JSContextRef page = document.page_world.get();
  const JSValueRef delivery[] = {JSValueMakeNumber(page, callback),
                                 JSValueMakeString(page, kinds[static_cast<std::size_t>(kind)]), value,
                                 JSValueMakeNumber(page, length)};
  JSValueRef exception = nullptr;
  JSValueRef delivered =
      JSObjectCallAsFunction(page, document.deliver.get(), nullptr, std::size(delivery), delivery, &exception);
  return exception != nullptr || delivered == nullptr || !JSValueIsBoolean(page, delivered) ||
         JSValueToBoolean(page, delivered);
}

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
JSValueRef native_hand_over(JSContextRef context, std::size_t count, const JSValueRef args[], Binding* binding) {
  auto document = live_document(binding, "call");
  JSValueRef kind = at(count, args, 0);
  if (!document || kind == nullptr || !JSValueIsString(context, kind)) return nullptr;
  if (is_text(context, kind, "message")) {
    JSValueRef text = at(count, args, 1);
    if (!document->message || text == nullptr || !JSValueIsString(context, text)) return nullptr;
    call_function(document->transport_world.get(), document->message.get(), 1, &text);  // a string is no world's
    return nullptr;
  }
  if (!is_text(context, kind, "call")) return nullptr;
  JSValueRef failing = at(count, args, 1);
  if (!is_function(context, failing)) return nullptr;
  const guint32 number = ++document->next_call;
  document->failing.emplace(number,
                            EngineObject(document->page_world.get(), JSValueToObject(context, failing, nullptr)));
  if (!document->call) {
    run_failing(document, number);
    return nullptr;
  }
  JSContextRef keyed = document->transport_world.get();
  // Each argument of the kind the keyed half expects, so that it never converts a page object
  // (which would run page code with the keyed half's functions on the stack): primitives as they
  // are (they belong to no world), the body also as a buffer or view (the keyed half only hands
  // it to fetch, which reads its bytes and runs nothing of the page), the headers as a new array
  // of the keyed half's world. Nothing goes the other way uncopied: an object of the keyed half's
  // world in the page would lead the page to that world's globals.
  enum class Kind { String, Number, Strings, Body, Boolean };
  constexpr Kind expected[] = {Kind::String, Kind::Number, Kind::Number, Kind::Strings,
                               Kind::String, Kind::Body,   Kind::Boolean};
  JSValueRef carried[1 + std::size(expected)];
  carried[0] = JSValueMakeNumber(keyed, number);
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    JSValueRef given = at(count, args, i + 2);
    JSValueRef value = nullptr;
    if (given != nullptr) {
      switch (expected[i]) {
        case Kind::String: value = JSValueIsString(context, given) ? given : nullptr; break;
        case Kind::Number: value = JSValueIsNumber(context, given) ? given : nullptr; break;
        case Kind::Boolean: value = JSValueIsBoolean(context, given) ? given : nullptr; break;
        case Kind::Strings: value = carry_strings(context, keyed, given); break;
        case Kind::Body:
          value = JSValueIsString(context, given) || JSValueGetTypedArrayType(context, given, nullptr) != kJSTypedArrayTypeNone
                      ? given
                      : nullptr;
          break;
      }
    }
    if (value == nullptr) {
      run_failing(document, number);
      return nullptr;
    }
    carried[i + 1] = value;
  }
  if (!call_function(keyed, document->call.get(), std::size(carried), carried)) run_failing(document, number);
  return nullptr;
}

// ---- the transport world's natives -----------------------------------------------------------

// register(call, message): the keyed half's entry points; the first registration stands.
JSValueRef native_register(JSContextRef context, std::size_t count, const JSValueRef args[], Binding* binding) {
  auto document = live_document(binding, "registration");
  JSValueRef call = at(count, args, 0);
  JSValueRef message = at(count, args, 1);
  if (!document || document->call || !document->transport_world || !is_function(context, call) ||
      !is_function(context, message)) {
    return nullptr;
  }
  document->call = EngineObject(document->transport_world.get(), JSValueToObject(context, call, nullptr));
  document->message = EngineObject(document->transport_world.get(), JSValueToObject(context, message, nullptr));
  return nullptr;
}

// settle(number, target, kind, value): an endpoint answer into the page's callback registry,
// with one call into the page world. `kind` says what `value` is: "bytes" (the body, copied into
// the page world), "text", or "json" (JSON text, read into the page world there). Undefined when
// the answer was delivered, or dropped with its document; false when it cannot be read (JSON that
// does not parse): the call then goes over the message port.
JSValueRef native_settle(JSContextRef context, std::size_t count, const JSValueRef args[], Binding* binding) {
  auto document = live_document(binding, "answer");
  if (!document) return nullptr;  // nowhere to go: dropped, said so
  JSValueRef number = at(count, args, 0);
  JSValueRef target = at(count, args, 1);
  JSValueRef kind = at(count, args, 2);
  JSValueRef value = at(count, args, 3);
  JSValueRef unreadable = JSValueMakeBoolean(context, false);
  if (number == nullptr || !JSValueIsNumber(context, number) || target == nullptr || !JSValueIsNumber(context, target) ||
      kind == nullptr || !JSValueIsString(context, kind) || value == nullptr || !document->deliver) {
    return unreadable;
  }
  JSContextRef page = document->page_world.get();
  const bool json = is_text(context, kind, "json");
  JSValueRef answer = nullptr;
  if (is_text(context, kind, "bytes")) {
    answer = copy_buffer(page, context, value);
  } else if ((json || is_text(context, kind, "text")) && JSValueIsString(context, value)) {
    answer = value;  // a string belongs to no world
  }
  if (answer == nullptr ||
      !deliver(*document, JSValueToNumber(context, target, nullptr), json ? Delivery::Json : Delivery::Value, answer)) {
    return unreadable;
  }
  document->failing.erase(static_cast<guint32>(JSValueToNumber(context, number, nullptr)));
  return nullptr;
}

// fail(number): the endpoint call failed; the page half sends it over the message port.
JSValueRef native_fail(JSContextRef context, std::size_t count, const JSValueRef args[], Binding* binding) {
  auto document = live_document(binding, "call");
  JSValueRef number = at(count, args, 0);
  if (document && number != nullptr && JSValueIsNumber(context, number)) {
    run_failing(document, static_cast<guint32>(JSValueToNumber(context, number, nullptr)));
  }
  return nullptr;
}

// ---- answers from the UI process -------------------------------------------------------------

void deliver_numbers(const std::shared_ptr<Document>& document, guint32 callback, const void* data, gsize size) {
  if (!document->deliver) {
    g_warning("a binary answer for a document without its answer delivery was dropped");
    return;
  }
  JSContextRef page = document->page_world.get();
  // Made by the engine itself, not by the page's Uint8Array, which a page script may replace.
  JSValueRef exception = nullptr;
  JSObjectRef bytes = JSObjectMakeTypedArray(page, kJSTypedArrayTypeUint8Array, size, &exception);
  if (bytes == nullptr || exception != nullptr) {
    g_warning("a binary answer of %" G_GSIZE_FORMAT " bytes could not be made", size);
    return;
  }
  if (size > 0 && JSObjectGetTypedArrayByteLength(page, bytes, nullptr) == size) {
    if (void* target = JSObjectGetTypedArrayBytesPtr(page, bytes, nullptr)) std::memcpy(target, data, size);
  }
  deliver(*document, callback, Delivery::Numbers, bytes, static_cast<double>(size));
}

void deliver_json(const std::shared_ptr<Document>& document, guint32 callback, const char* json) {
  if (!document->deliver) {
    g_warning("an answer for a document without its answer delivery was dropped");
    return;
  }
  EngineString text = engine_string(json);
  if (!deliver(*document, callback, Delivery::Json, JSValueMakeString(document->page_world.get(), text.get()))) {
    g_warning("an answer that is not JSON text was dropped");
  }
}

}  // namespace ordavin::gtk::extension
