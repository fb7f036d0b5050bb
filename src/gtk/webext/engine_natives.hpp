#pragma once
// Natives made with the engine's own C API, for the calls that every endpoint call makes (the
// page half's hand-over, the keyed half's settle): they take the engine's values as they are. A
// native of the GLib API (natives.hpp) wraps every argument in an object of its own and drops
// them all again, about 5 us of the web process for a call of nine arguments where this takes a
// tenth of a microsecond.
//
//   JSObjectRef hand_over = engine_native<hand_over_handler>(context, std::make_unique<Binding>(...));
//     JSValueRef hand_over_handler(JSContextRef context, std::size_t count, const JSValueRef args[], Binding* binding);
//
// The handler runs guarded: one that throws is reported and the caller gets a JavaScript
// exception ("the host could not handle the call"). It returns a value of `context`, or null for
// undefined. The native owns its data: deleted when JavaScript collects the native.
#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include <cstddef>
#include <exception>
#include <memory>
#include <utility>

#include "gtk/protocol/callbacks.hpp"
#include "gtk/protocol/glib_handles.hpp"

namespace ordavin::gtk {

// One retained global context of the engine: a script world's global of one document.
class EngineContext {
 public:
  EngineContext() = default;
  explicit EngineContext(JSGlobalContextRef context) : context_(context) {
    if (context_ != nullptr) JSGlobalContextRetain(context_);
  }
  EngineContext(EngineContext&& other) noexcept : context_(std::exchange(other.context_, nullptr)) {}
  EngineContext& operator=(EngineContext&& other) noexcept {
    if (this != &other) {
      reset();
      context_ = std::exchange(other.context_, nullptr);
    }
    return *this;
  }
  EngineContext(const EngineContext&) = delete;
  EngineContext& operator=(const EngineContext&) = delete;
  ~EngineContext() { reset(); }

  JSGlobalContextRef get() const { return context_; }
  explicit operator bool() const { return context_ != nullptr; }

 private:
  void reset() {
    if (context_ != nullptr) JSGlobalContextRelease(context_);
    context_ = nullptr;
  }
  JSGlobalContextRef context_ = nullptr;
};

// An object kept from the collector while held. The context it was protected with must outlive
// the holder (the document holds both, the contexts declared first).
class EngineObject {
 public:
  EngineObject() = default;
  EngineObject(JSContextRef context, JSObjectRef object) : context_(context), object_(object) {
    if (object_ != nullptr) JSValueProtect(context_, object_);
  }
  EngineObject(EngineObject&& other) noexcept
      : context_(other.context_), object_(std::exchange(other.object_, nullptr)) {}
  EngineObject& operator=(EngineObject&& other) noexcept {
    if (this != &other) {
      reset();
      context_ = other.context_;
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  EngineObject(const EngineObject&) = delete;
  EngineObject& operator=(const EngineObject&) = delete;
  ~EngineObject() { reset(); }

  JSObjectRef get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  void reset() {
    if (object_ != nullptr) JSValueUnprotect(context_, object_);
    object_ = nullptr;
  }
  JSContextRef context_ = nullptr;
  JSObjectRef object_ = nullptr;
};

// A string of the engine's, released when dropped.
struct EngineStringRelease {
  void operator()(OpaqueJSString* string) const noexcept { JSStringRelease(string); }
};
using EngineString = std::unique_ptr<OpaqueJSString, EngineStringRelease>;

inline EngineString engine_string(const char* text) { return EngineString(JSStringCreateWithUTF8CString(text)); }

// The engine's global context of `frame`'s script world. The GLib API gives only its own wrapper
// of it (webkit_frame_get_js_context_for_script_world); this older call gives the engine's.
inline JSGlobalContextRef engine_context(WebKitFrame* frame, WebKitScriptWorld* world) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return webkit_frame_get_javascript_context_for_script_world(frame, world);
#pragma GCC diagnostic pop
}

// `value` of the engine's as a GLib wrapper of `wrapper`'s context (the same global): through a
// property of the global object that lives only for this look-up. For the set-up of a world that
// no page script can reach (the transport's), before any of its scripts has run.
inline GObjectHandle<JSCValue> wrap_engine_value(JSCContext* wrapper, JSGlobalContextRef context, JSValueRef value) {
  static constexpr const char kName[] = "__ordavin_engine_value__";
  EngineString name = engine_string(kName);
  JSObjectRef global = JSContextGetGlobalObject(context);
  JSObjectSetProperty(context, global, name.get(), value, kJSPropertyAttributeDontEnum, nullptr);
  auto wrapped = adopt(jsc_context_get_value(wrapper, kName));
  JSObjectDeleteProperty(context, global, name.get(), nullptr);
  return wrapped;
}

namespace engine_natives {

template <auto Handler, class Data>
struct Native {
  static JSValueRef call(JSContextRef context, JSObjectRef function, JSObjectRef, std::size_t count,
                         const JSValueRef args[], JSValueRef* exception) noexcept {
    try {
      return Handler(context, count, args, static_cast<Data*>(JSObjectGetPrivate(function)));
    } catch (const std::exception& e) {
      callbacks::report_handler_failure(__PRETTY_FUNCTION__, e.what());
    } catch (...) {
      callbacks::report_handler_failure(__PRETTY_FUNCTION__, nullptr);
    }
    if (exception != nullptr) {
      EngineString text = engine_string("the host could not handle the call");
      JSValueRef message = JSValueMakeString(context, text.get());
      *exception = JSObjectMakeError(context, 1, &message, nullptr);
    }
    return nullptr;
  }

  static void finalize(JSObjectRef object) noexcept { delete static_cast<Data*>(JSObjectGetPrivate(object)); }

  // One class for each native kind, made once and kept for the process's life.
  static JSClassRef type() {
    static JSClassRef made = [] {
      JSClassDefinition definition = kJSClassDefinitionEmpty;
      definition.className = "Function";
      definition.callAsFunction = &call;
      definition.finalize = &finalize;
      return JSClassCreate(&definition);
    }();
    return made;
  }
};

}  // namespace engine_natives

template <auto Handler, class Data>
JSObjectRef engine_native(JSContextRef context, std::unique_ptr<Data> data) {
  using Native = engine_natives::Native<Handler, Data>;
  return JSObjectMake(context, Native::type(), data.release());
}

}  // namespace ordavin::gtk
