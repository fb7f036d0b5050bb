#pragma once
// The one way a C callback of GLib, GTK or WebKit reaches C++ code, in both processes.
//
// No exception may unwind through C frames: every callback handed to C runs its body guarded.
// A handler that throws is reported (report_failure) and its signal or caller gets the value a
// default-constructed result gives (FALSE: "not handled", nullptr: "nothing"), and the program
// goes on. The data pointer is typed by the handler itself, so a handler cannot be connected
// with data of another type; connect() also checks the handler's parameters against the
// signal's own, once, when it connects (a mismatch is a programming error and ends the program
// right there, instead of calling the handler with the wrong arguments later).
//
//   connect<&FindBar::on_counted>(finder, "counted-matches", this);  // member: data is the object
//   connect<on_page_created>(extension, "page-created");             // free function, no data
//   connect<on_finished>(download, "finished", item);                // free function, typed data last
//   g_bus_get(G_BUS_TYPE_SESSION, nullptr, callback<on_bus>(), request.release());
#include <glib-object.h>

#include "gtk/protocol/glib_handles.hpp"

#include <exception>
#include <memory>
#include <source_location>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace ordavin::gtk {

// Where failures are reported. The default writes a GLib message (standard error); the UI
// process sends them to the host's log instead. Set once, before the first callback runs.
using FailureSink = void (*)(std::string_view what, const char* reason) noexcept;
void set_failure_sink(FailureSink sink) noexcept;

// Reports that `what` failed, with the exception's text when there is one. Never throws.
void report_failure(std::string_view what, const char* reason) noexcept;

// Runs fn; an exception it throws is reported as a failure of `what` and goes no further.
// Returns whether fn ran to its end, so that a callback that owes WebKit an answer can still give
// one.
template <class Fn>
bool guarded(std::string_view what, Fn&& fn) noexcept {
  try {
    std::forward<Fn>(fn)();
    return true;
  } catch (const std::exception& e) {
    report_failure(what, e.what());
  } catch (...) {
    report_failure(what, nullptr);
  }
  return false;
}

namespace callbacks {

// The handler's name out of a trampoline's own signature ("[with auto Handler = f; ...]"),
// for the report; read only when a handler has failed.
void report_handler_failure(std::string_view trampoline, const char* reason) noexcept;
// Ends the program: `handler` does not take what `signal` passes.
[[noreturn]] void mismatch(std::string_view trampoline, const char* signal, GType type, const char* why) noexcept;

template <class... T>
struct List {};

// The data of a handler that takes none.
struct NoData;

template <class L>
struct DropLast;
template <class... P>
struct DropLast<List<P...>> {
  static_assert(sizeof...(P) > 0, "a callback with data has at least the data parameter");
  template <std::size_t... I>
  static List<std::tuple_element_t<I, std::tuple<P...>>...> take(std::index_sequence<I...>);
  using type = decltype(take(std::make_index_sequence<sizeof...(P) - 1>{}));
  using last = std::tuple_element_t<sizeof...(P) - 1, std::tuple<P...>>;
};

// What a handler is: its result and parameters; a member handler's object is its data.
template <class F>
struct Traits;
template <class R, class... P>
struct Traits<R (*)(P...)> {
  using Result = R;
  using All = List<P...>;
  static constexpr bool member = false;
};
template <class R, class... P>
struct Traits<R (*)(P...) noexcept> : Traits<R (*)(P...)> {};
template <class R, class C, class... P>
struct Traits<R (C::*)(P...)> {
  using Result = R;
  using All = List<P...>;
  using Object = C;
  static constexpr bool member = true;
};
template <class R, class C, class... P>
struct Traits<R (C::*)(P...) noexcept> : Traits<R (C::*)(P...)> {};

// The C function GLib calls: the C parameters A..., then the data pointer.
template <auto Handler, class R, class Params, class Data>
struct Trampoline;

template <auto Handler, class R, class... A, class Data>
struct Trampoline<Handler, R, List<A...>, Data> {
  static R call(A... a, gpointer data) noexcept {
    try {
      if constexpr (Traits<decltype(Handler)>::member) {
        return (static_cast<Data*>(data)->*Handler)(a...);
      } else if constexpr (std::is_same_v<Data, NoData>) {
        return Handler(a...);
      } else {
        return Handler(a..., static_cast<Data*>(data));
      }
    } catch (const std::exception& e) {
      report_handler_failure(std::source_location::current().function_name(), e.what());
    } catch (...) {
      report_handler_failure(std::source_location::current().function_name(), nullptr);
    }
    if constexpr (!std::is_void_v<R>) return R{};
  }

  // Whether `signal` passes what the handler takes: as many parameters, and a result exactly
  // when it has one.
  static void check(gpointer instance, const char* signal) noexcept {
    const char* where = std::source_location::current().function_name();
    const GType type = G_TYPE_FROM_INSTANCE(instance);
    guint id = 0;
    GQuark detail = 0;
    if (!g_signal_parse_name(signal, type, &id, &detail, TRUE)) mismatch(where, signal, type, "there is no such signal");
    GSignalQuery query{};
    g_signal_query(id, &query);
    if (query.n_params + 1 != sizeof...(A)) mismatch(where, signal, type, "the number of parameters differs");
    if ((G_TYPE_FUNDAMENTAL(query.return_type) == G_TYPE_NONE) != std::is_void_v<R>) {
      mismatch(where, signal, type, "the result differs");
    }
  }
};

// The trampoline of a handler connected with data of type D (NoData: none).
template <auto Handler, class D>
struct Bind {
  using T = Traits<decltype(Handler)>;
  static auto pick() {
    if constexpr (T::member) {
      static_assert(std::is_same_v<D, typename T::Object>, "a member handler takes its own object as data");
      return std::type_identity<Trampoline<Handler, typename T::Result, typename T::All, D>>{};
    } else if constexpr (std::is_same_v<D, NoData>) {
      return std::type_identity<Trampoline<Handler, typename T::Result, typename T::All, NoData>>{};
    } else {
      using Split = DropLast<typename T::All>;
      static_assert(std::is_same_v<typename Split::last, D*>, "the handler's last parameter is not the data's type");
      return std::type_identity<Trampoline<Handler, typename T::Result, typename Split::type, D>>{};
    }
  }
  using type = typename decltype(pick())::type;
};

template <class D>
void delete_data(gpointer data, GClosure*) noexcept {
  delete static_cast<D*>(data);
}

template <class T>
void delete_owned(T* state) {
  delete state;
}

}  // namespace callbacks

// Connects Handler to `signal` of `instance`, guarded; `data` is what the handler gets last (a
// member handler: the object it runs on). The caller keeps `data` alive while the connection
// lasts, or disconnects (g_signal_handlers_disconnect_by_data) before it goes.
template <auto Handler, class Instance, class Data>
gulong connect(Instance* instance, const char* signal, Data* data, GConnectFlags flags = GConnectFlags(0)) {
  using T = typename callbacks::Bind<Handler, Data>::type;
  T::check(instance, signal);
  return g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(&T::call), data, nullptr, flags);
}

// The same for a handler that takes no data.
template <auto Handler, class Instance>
gulong connect(Instance* instance, const char* signal) {
  using T = typename callbacks::Bind<Handler, callbacks::NoData>::type;
  T::check(instance, signal);
  return g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(&T::call), nullptr, nullptr,
                               GConnectFlags(0));
}

// The connection owns its data: deleted when the connection goes (disconnected, or with the
// instance).
template <auto Handler, class Instance, class Data>
gulong connect(Instance* instance, const char* signal, std::unique_ptr<Data> data) {
  using T = typename callbacks::Bind<Handler, Data>::type;
  T::check(instance, signal);
  return g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(&T::call), data.release(),
                               &callbacks::delete_data<Data>, GConnectFlags(0));
}

// The data is a GObject whose end disconnects the handler (g_signal_connect_object).
template <auto Handler, class Instance, class Data>
gulong connect_object(Instance* instance, const char* signal, Data* data) {
  using T = typename callbacks::Bind<Handler, Data>::type;
  T::check(instance, signal);
  return g_signal_connect_object(instance, signal, reinterpret_cast<GCallback>(&T::call), data, GConnectFlags(0));
}

// The C function for a callback that is not a signal (an asynchronous result, an idle source, a
// scheme request, a foreach): Handler's parameters with the data pointer last, typed as the
// caller's data is; the caller passes the data beside it.
template <auto Handler>
constexpr auto callback() {
  using T = callbacks::Traits<decltype(Handler)>;
  static_assert(!T::member, "pass a free function; its last parameter is the data");
  using Split = callbacks::DropLast<typename T::All>;
  static_assert(std::is_pointer_v<typename Split::last>, "the handler's last parameter is its data pointer");
  using Data = std::remove_pointer_t<typename Split::last>;
  return &callbacks::Trampoline<Handler, typename T::Result, typename Split::type, Data>::call;
}

// Per-view state, one way (the web view and window objects, the chrome around a view, the
// extension's per-frame natives): an object owns its state, and its connections through a
// Connections member, which undoes every one of them when the object goes, on each instance
// that is still alive. A handler therefore never runs on an object that has gone, whichever of
// the two goes first. State that lives exactly as long as a widget is attached to it (attach()).
class Connections {
 public:
  Connections() = default;
  ~Connections() { disconnect_all(); }
  Connections(const Connections&) = delete;
  Connections& operator=(const Connections&) = delete;

  template <auto Handler, class Instance, class Data>
  void add(Instance* instance, const char* signal, Data* data) {
    keep(G_OBJECT(instance), connect<Handler>(instance, signal, data));
  }

  // Undoes every connection made so far (on instances still alive).
  void disconnect_all() noexcept {
    for (auto& entry : entries_) {
      if (auto instance = entry->instance.get()) g_signal_handler_disconnect(instance.get(), entry->id);
    }
    entries_.clear();
  }

 private:
  struct Entry {
    Entry(GObject* object, gulong handler) : instance(object), id(handler) {}
    WeakRef<GObject> instance;
    gulong id;
  };
  void keep(GObject* instance, gulong id) { entries_.push_back(std::make_unique<Entry>(instance, id)); }
  std::vector<std::unique_ptr<Entry>> entries_;  // the weak references must not move
};

// Gives `owner` the state: deleted when the owner is finalised (after GObject has dropped the
// owner's own handlers). Returns the state, which stays where it is.
template <class T>
T* attach(gpointer owner, const char* key, std::unique_ptr<T> state) {
  T* raw = state.get();
  g_object_set_data_full(G_OBJECT(owner), key, state.release(), callback<callbacks::delete_owned<T>>());
  return raw;
}

// The state attach() gave `owner` under `key`, or nullptr.
template <class T>
T* attached(gpointer owner, const char* key) {
  return owner != nullptr ? static_cast<T*>(g_object_get_data(G_OBJECT(owner), key)) : nullptr;
}

}  // namespace ordavin::gtk
