#include "gtk/webext/extension_documents.hpp"

#include <cstdio>

namespace ordavin::gtk::extension {

namespace {

bool is_current(const State& state, const std::shared_ptr<Document>& document) {
  auto it = state.documents.find(document->frame_id);
  return it != state.documents.end() && it->second == document;
}

}  // namespace

std::shared_ptr<Document> live_document(Binding* binding, const char* what) {
  auto document = binding->document.lock();
  if (!document || !is_current(*binding->state, document)) {
    std::fprintf(stderr, "ordavin: dropped a page %s: the document that sent it is no longer current\n", what);
    std::fflush(stderr);
    return nullptr;
  }
  return document;
}

void send_to_view(const std::shared_ptr<Document>& document, const char* message_name, GVariant* parameters) {
  GVariantHandle owned = own_variant(parameters);
  auto page = document->page.get();
  if (!page) return;
  // The message takes the parameters' floating reference, or a reference of its own.
  webkit_web_page_send_message_to_view(page.get(), webkit_user_message_new(message_name, owned.get()), nullptr,
                                       nullptr, nullptr);
}

GObjectHandle<JSCContext> page_context(const std::shared_ptr<Document>& document) {
  auto frame = document->frame.get();
  if (!frame) return nullptr;
  return adopt(webkit_frame_get_js_context(frame.get()));
}

JSCValue* arg(GPtrArray* args, guint i) { return i < args->len ? static_cast<JSCValue*>(args->pdata[i]) : nullptr; }

bool is_string(JSCValue* value) { return value != nullptr && jsc_value_is_string(value); }

std::string string_of(JSCValue* value) {
  GBytesHandle bytes(jsc_value_to_string_as_bytes(value));
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data != nullptr ? data : "", size);
}

}  // namespace ordavin::gtk::extension
