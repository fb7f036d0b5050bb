#pragma once
// The natives the extension gives each document: its page world's message-port post and hand-over
// to the keyed transport, and its transport world's register, settle and fail. Each is bound to
// one document (see extension_documents.hpp) and does nothing once that document is gone.
#include <webkit2/webkit-web-extension.h>

#include <memory>

namespace ordavin::gtk::extension {

struct Binding;
struct Document;

// The page world's: window.ipc.postMessage's native (also the keyed half's post), and the page
// half's hand-over of a call or message to the keyed half.
void native_post(JSCValue* message, Binding* binding);
JSCValue* native_hand_over(GPtrArray* args, Binding* binding);

// The transport world's.
JSCValue* native_register(GPtrArray* args, Binding* binding);
JSCValue* native_settle(GPtrArray* args, Binding* binding);
JSCValue* native_fail(GPtrArray* args, Binding* binding);

// Settles the document's callback `callback` with `size` bytes, which its page gets as an array
// of their numbers (what a JSON array of them reads as), through the page world's delivery.
void deliver_numbers(const std::shared_ptr<Document>& document, guint32 callback, const void* data, gsize size);

// Settles the document's callback `callback` with the value of JSON text, read by the page
// world's delivery.
void deliver_json(const std::shared_ptr<Document>& document, guint32 callback, const char* json);

}  // namespace ordavin::gtk::extension
