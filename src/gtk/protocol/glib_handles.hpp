#pragma once
// Owning handles for what GLib, GTK and WebKit hand out: each frees its object the one way that
// object wants, when the handle goes. Use them for every reference the glue owns, so that no
// path, early return or exception included, leaks one or drops one twice.
//
//   auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));  // we own the new one
//   auto page = retain(webkit_web_view_get_page(view));                      // we add a reference
//   GErrorHandle error;
//   if (!g_file_delete(file.get(), nullptr, out(error))) log(error->message);
#include <gio/gio.h>
#include <glib.h>

#include <memory>
#include <type_traits>

namespace ordavin::gtk {

template <class T>
struct GObjectUnref {
  void operator()(T* object) const noexcept { g_object_unref(object); }
};
// A strong reference to a GObject of any class.
template <class T>
using GObjectHandle = std::unique_ptr<T, GObjectUnref<T>>;

// Takes over a reference the caller already owns (a constructor's or a "transfer full" result).
template <class T>
  requires std::is_class_v<T>
[[nodiscard]] GObjectHandle<T> adopt(T* object) noexcept {
  return GObjectHandle<T>(object);
}

// Adds a reference of our own to a borrowed object ("transfer none"); nullptr stays empty.
template <class T>
[[nodiscard]] GObjectHandle<T> retain(T* object) noexcept {
  return GObjectHandle<T>(object != nullptr ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

struct GErrorFree {
  void operator()(GError* error) const noexcept { g_error_free(error); }
};
using GErrorHandle = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const noexcept { g_bytes_unref(bytes); }
};
using GBytesHandle = std::unique_ptr<GBytes, GBytesUnref>;

struct GVariantUnref {
  void operator()(GVariant* variant) const noexcept { g_variant_unref(variant); }
};
using GVariantHandle = std::unique_ptr<GVariant, GVariantUnref>;

// A GVariant of our own; a floating one (fresh from g_variant_new) is sunk first.
[[nodiscard]] inline GVariantHandle own_variant(GVariant* variant) noexcept {
  return GVariantHandle(variant != nullptr ? g_variant_ref_sink(variant) : nullptr);
}

struct GFree {
  void operator()(void* memory) const noexcept { g_free(memory); }
};
// A string (or any block) that g_free releases.
using GCharHandle = std::unique_ptr<gchar, GFree>;

struct GStrvFree {
  void operator()(gchar** strings) const noexcept { g_strfreev(strings); }
};
using GStrvHandle = std::unique_ptr<gchar*, GStrvFree>;

// The GError** slot of a call: `GErrorHandle e; call(..., out(e));`. The handle takes what the
// call stored once the full expression ends.
class ErrorSlot {
 public:
  explicit ErrorSlot(GErrorHandle& handle) noexcept : handle_(handle) {}
  ~ErrorSlot() {
    if (raw_ != nullptr) handle_.reset(raw_);
  }
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  // NOLINTNEXTLINE(google-explicit-constructor): passed where GLib takes GError**.
  operator GError**() noexcept { return &raw_; }

 private:
  GErrorHandle& handle_;
  GError* raw_ = nullptr;
};
[[nodiscard]] inline ErrorSlot out(GErrorHandle& handle) noexcept { return ErrorSlot(handle); }

// A weak reference to a GObject that this code does not keep alive (a frame, a page): get()
// gives a reference of its own while the object lives, nothing once it is gone.
template <class T>
class WeakRef {
 public:
  explicit WeakRef(T* object = nullptr) noexcept { g_weak_ref_init(&ref_, object); }
  ~WeakRef() { g_weak_ref_clear(&ref_); }
  WeakRef(const WeakRef&) = delete;
  WeakRef& operator=(const WeakRef&) = delete;

  void set(T* object) noexcept { g_weak_ref_set(&ref_, object); }
  [[nodiscard]] GObjectHandle<T> get() noexcept { return adopt(static_cast<T*>(g_weak_ref_get(&ref_))); }

 private:
  GWeakRef ref_;
};

}  // namespace ordavin::gtk
