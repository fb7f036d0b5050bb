#pragma once
// The natives the extension gives each document: its page world's message-port post and hand-over
// to the keyed transport, and its transport world's register, settle and fail. Each is bound to
// one document (see extension_documents.hpp) and does nothing once that document is gone.
#include <webkit2/webkit-web-extension.h>

namespace ordavin::gtk::extension {

struct Binding;

// The page world's: window.ipc.postMessage's native (also the keyed half's post), and the page
// half's hand-over of a call or message to the keyed half.
void native_post(JSCValue* message, Binding* binding);
JSCValue* native_hand_over(GPtrArray* args, Binding* binding);

// The transport world's.
JSCValue* native_register(GPtrArray* args, Binding* binding);
JSCValue* native_settle(GPtrArray* args, Binding* binding);
JSCValue* native_fail(GPtrArray* args, Binding* binding);

}  // namespace ordavin::gtk::extension
