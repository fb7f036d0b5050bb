#pragma once
// The natives the extension gives each document: its page world's message-port post and hand-over
// to the keyed transport, and its transport world's register, settle and fail. Each is bound to
// one document (see extension_documents.hpp) and does nothing once that document is gone.
#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include <cstddef>
#include <memory>

namespace ordavin::gtk::extension {

struct Binding;
struct Document;

// The page world's: window.ipc.postMessage's native (also the keyed half's post), and the page
// half's hand-over of a call or message to the keyed half.
void native_post(JSCValue* message, Binding* binding);
// The hand-over, and the transport world's natives, are of the engine's API (engine_natives.hpp):
// every endpoint call goes through the hand-over and settle.
JSValueRef native_hand_over(JSContextRef context, std::size_t count, const JSValueRef args[], Binding* binding);

// The transport world's.
JSValueRef native_register(JSContextRef context, std::size_t count, const JSValueRef args[], Binding* binding);
JSValueRef native_settle(JSContextRef context, std::size_t count, const JSValueRef args[], Binding* binding);
JSValueRef native_fail(JSContextRef context, std::size_t count, const JSValueRef args[], Binding* binding);

// Settles the document's callback `callback` with `size` bytes, which its page gets as an array
// of their numbers (what a JSON array of them reads as), through the page world's delivery.
void deliver_numbers(const std::shared_ptr<Document>& document, guint32 callback, const void* data, gsize size);

// Settles the document's callback `callback` with the value of JSON text, read by the page
// world's delivery.
void deliver_json(const std::shared_ptr<Document>& document, guint32 callback, const char* json);

}  // namespace ordavin::gtk::extension
