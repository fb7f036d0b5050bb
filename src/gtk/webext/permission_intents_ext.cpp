// The web-process side of permission intents (gtk/protocol/permission_intents.hpp): each
// document's page world gets the native its intents script takes. The native is bound to that
// document: its frame, serial and origin are copied when the document's scripts are set up, so a
// report names the document that made the call even when a page kept the function after its
// frame moved on; such a report says its document is no longer current.
#include "gtk/webext/permission_intents_ext.hpp"

#include <string>

#include "gtk/protocol/glib_handles.hpp"
#include "gtk/protocol/permission_intents.hpp"
#include "gtk/webext/natives.hpp"
#include "support/names.hpp"

namespace ordavin::gtk::extension {
namespace {

// What a document's intent native holds: the document weakly (whether it is still current), and
// what names it, copied, so that a report of a document that is gone still says whose it was.
struct IntentBinding {
  IntentBinding(State* s, const std::shared_ptr<Document>& d)
      : state(s), document(d), frame_id(d->frame_id), serial(d->serial), origin(d->origin), page(d->page.get().get()) {}
  State* state;
  std::weak_ptr<Document> document;
  guint64 frame_id;
  guint64 serial;
  std::string origin;
  WeakRef<WebKitWebPage> page;
};

void on_intent(JSCValue* kind, JSCValue* call, JSCValue* starting, IntentBinding* binding) {
  if (!jsc_value_is_string(kind) || !jsc_value_is_number(call) || !jsc_value_is_boolean(starting)) return;
  auto page = binding->page.get();
  if (!page) return;
  auto document = binding->document.lock();
  const bool current = document && is_current(*binding->state, document);
  GCharHandle kind_text(jsc_value_to_string(kind));
  const double number = jsc_value_to_double(call);
  GVariant* parameters = g_variant_new(
      "(stttbbs)", kind_text.get(), binding->frame_id, binding->serial,
      static_cast<guint64>(number > 0 && number < 9.0e15 ? number : 0), jsc_value_to_boolean(starting),
      current, binding->origin.c_str());
  webkit_web_page_send_message_to_view(page.get(), webkit_user_message_new(kPermissionIntentMessage, parameters),
                                       nullptr, nullptr, nullptr);
}

}  // namespace

void define_permission_intent(JSCContext* context, JSCValue* global, State& state,
                              const std::shared_ptr<Document>& document) {
  const std::string name(names::kPermissionIntentNative);
  auto function = native<on_intent>(context, name.c_str(), std::make_unique<IntentBinding>(&state, document));
  // Configurable and not enumerable: the intents script deletes it.
  jsc_value_object_define_property_data(global, name.c_str(), JSC_VALUE_PROPERTY_CONFIGURABLE, function.get());
}

}  // namespace ordavin::gtk::extension
