// The web-process side of permission intents (gtk/protocol/permission_intents.hpp): each
// document's page world gets the native its intents script takes. The native is bound to that
// document: its frame, serial and origin are copied when the document's scripts are set up, so a
// report names the document that made the call even when a page kept the function after its
// frame moved on; such a report says its document is no longer current.
#include "gtk/webext/permission_intents_ext.hpp"

#include <string>

#include "gtk/protocol/glib_handles.hpp"
#include "gtk/protocol/permission_intents.hpp"
#include "support/names.hpp"

namespace ordavin::gtk::extension {
namespace {

struct IntentBinding {
  std::weak_ptr<Document> document;
  guint64 frame_id = 0;
  guint64 serial = 0;
  std::string origin;
  GWeakRef page;
};

void free_intent_binding(gpointer data) {
  auto* binding = static_cast<IntentBinding*>(data);
  g_weak_ref_clear(&binding->page);
  delete binding;
}

void on_intent(JSCValue* kind, JSCValue* call, JSCValue* starting, gpointer data) {
  auto* binding = static_cast<IntentBinding*>(data);
  if (!jsc_value_is_string(kind) || !jsc_value_is_number(call) || !jsc_value_is_boolean(starting)) return;
  auto page = adopt(static_cast<WebKitWebPage*>(g_weak_ref_get(&binding->page)));
  if (!page) return;
  auto document = binding->document.lock();
  const bool current = document && is_current(document);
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

void define_permission_intent(JSCContext* context, JSCValue* global, const std::shared_ptr<Document>& document) {
  auto* binding = new IntentBinding{};
  binding->document = document;
  binding->frame_id = document->frame_id;
  binding->serial = document->serial;
  binding->origin = document->origin;
  auto page = adopt(static_cast<WebKitWebPage*>(g_weak_ref_get(&document->page)));
  g_weak_ref_init(&binding->page, page.get());
  const std::string name(names::kPermissionIntentNative);
  auto function = adopt(jsc_value_new_function(context, name.c_str(), G_CALLBACK(on_intent), binding,
                                               free_intent_binding, G_TYPE_NONE, 3, JSC_TYPE_VALUE, JSC_TYPE_VALUE,
                                               JSC_TYPE_VALUE));
  // Configurable and not enumerable: the intents script deletes it.
  jsc_value_object_define_property_data(global, name.c_str(), JSC_VALUE_PROPERTY_CONFIGURABLE, function.get());
}

}  // namespace ordavin::gtk::extension
