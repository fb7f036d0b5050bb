#pragma once
// The one way the extension gives a page a native function: the handler runs guarded, with the
// data it was made with, typed; a handler that throws is reported and the caller gets a
// JavaScript exception ("the host could not handle the call") instead of the process ending.
// The function owns its data: deleted when JavaScript collects the function.
//
//   native<post>(context, nullptr, std::make_unique<Binding>(document));
//     void post(JSCValue* message, Binding* binding);            // fixed parameters
//     JSCValue* hand_over(GPtrArray* args, Binding* binding);    // variadic: every argument
//
// Parameters may be JSCValue*, const char* (strings) or double; the result void or JSCValue*
// (owned, as JavaScriptCore expects).
#include <jsc/jsc.h>

#include <array>
#include <exception>
#include <memory>
#include <source_location>
#include <type_traits>

#include "gtk/protocol/callbacks.hpp"
#include "gtk/protocol/glib_handles.hpp"

namespace ordavin::gtk {

namespace natives {

template <class T>
GType gtype() {
  if constexpr (std::is_same_v<T, JSCValue*>) {
    return JSC_TYPE_VALUE;
  } else if constexpr (std::is_same_v<T, const char*>) {
    return G_TYPE_STRING;
  } else if constexpr (std::is_same_v<T, double>) {
    return G_TYPE_DOUBLE;
  } else {
    static_assert(std::is_same_v<T, void>, "a native's parameter is a JSCValue*, a const char* or a double");
    return G_TYPE_NONE;
  }
}

// The page's call fails with an exception of its own; what went wrong is the host's to log.
inline void throw_failure() noexcept {
  if (JSCContext* context = jsc_context_get_current(); context != nullptr) {
    jsc_context_throw(context, "the host could not handle the call");
  }
}

template <auto Handler, class R, class Params, class Data>
struct Trampoline;

template <auto Handler, class R, class... A, class Data>
struct Trampoline<Handler, R, callbacks::List<A...>, Data> {
  static R call(A... a, gpointer data) noexcept {
    try {
      return Handler(a..., static_cast<Data*>(data));
    } catch (const std::exception& e) {
      callbacks::report_handler_failure(std::source_location::current().function_name(), e.what());
    } catch (...) {
      callbacks::report_handler_failure(std::source_location::current().function_name(), nullptr);
    }
    throw_failure();
    if constexpr (!std::is_void_v<R>) return nullptr;
  }
};

template <class D>
void delete_data(gpointer data) noexcept {
  delete static_cast<D*>(data);
}

}  // namespace natives

template <auto Handler, class Data>
GObjectHandle<JSCValue> native(JSCContext* context, const char* name, std::unique_ptr<Data> data) {
  using T = callbacks::Traits<decltype(Handler)>;
  static_assert(!T::member, "a native is a free function; its last parameter is the data");
  using Split = callbacks::DropLast<typename T::All>;
  static_assert(std::is_same_v<typename Split::last, Data*>, "the native's last parameter is not the data's type");
  using R = typename T::Result;
  static_assert(std::is_void_v<R> || std::is_same_v<R, JSCValue*>, "a native returns nothing or a JSCValue*");
  using Trampoline = natives::Trampoline<Handler, R, typename Split::type, Data>;
  const auto callback = reinterpret_cast<GCallback>(&Trampoline::call);
  const GType result = std::is_void_v<R> ? G_TYPE_NONE : JSC_TYPE_VALUE;
  return [&]<class... A>(callbacks::List<A...>) {
    if constexpr (sizeof...(A) == 1 && (std::is_same_v<A, GPtrArray*> && ...)) {
      return adopt(jsc_value_new_function_variadic(context, name, callback, data.release(),
                                                   &natives::delete_data<Data>, result));
    } else {
      std::array<GType, sizeof...(A)> types{natives::gtype<A>()...};
      return adopt(jsc_value_new_functionv(context, name, callback, data.release(), &natives::delete_data<Data>,
                                           result, static_cast<guint>(types.size()), types.data()));
    }
  }(typename Split::type{});
}

}  // namespace ordavin::gtk
