#pragma once
// The web-process extension's record of documents: one per load of one frame, with the serial
// and origin it got when its global object was made, and what the natives bound to it need.
// Everything here runs on the web process's main thread.
#include <webkit2/webkit-web-extension.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gtk/protocol/glib_handles.hpp"
#include "gtk/webext/engine_natives.hpp"

namespace ordavin::gtk::extension {

using Value = GObjectHandle<JSCValue>;

// One document: one load of one frame.
struct Document {
  guint64 frame_id = 0;
  guint64 serial = 0;
  bool main_frame = false;
  std::string origin;
  WeakRef<WebKitFrame> frame;
  WeakRef<WebKitWebPage> page;
  // The engine's globals of the document's page world and transport world (declared before the
  // objects below, which are protected with them).
  EngineContext page_world;
  EngineContext transport_world;
  // The keyed half's entry points, once it has registered them.
  EngineObject call;
  EngineObject message;
  // The page world's delivery of endpoint answers (js/answer_delivery.js), made before any
  // script of the document ran; it reads JSON answers with that world's JSON.parse of then.
  EngineObject deliver;
  // What the page half runs when a call over the endpoint fails, by the call's number.
  std::map<guint32, EngineObject> failing;
  guint32 next_call = 0;

};

// The extension's own state, made when the web process loads it and reached only through the
// data of the handlers and natives it connects (no global of the process holds it).
struct State {
  std::vector<std::uint8_t> secret;
  guint64 process_tag = 0;
  guint32 next_serial = 0;
  WebKitScriptWorld* transport_world = nullptr;
  // The current document of every frame of this process, by frame id.
  std::unordered_map<guint64, std::shared_ptr<Document>> documents;
};
// What a native bound to one document holds: the document, weakly, and the extension it is of.
struct Binding {
  State* state;
  std::weak_ptr<Document> document;
};

// Whether `document` is still its frame's current one.
bool is_current(const State& state, const std::shared_ptr<Document>& document);

// The document a native was made for, if it is still its frame's current one; otherwise says on
// standard error that the page's `what` was dropped.
std::shared_ptr<Document> live_document(Binding* binding, const char* what);

// Sends a message naming the document to the UI process; `parameters` (floating or not) is
// taken over, and dropped when the page is gone.
void send_to_view(const std::shared_ptr<Document>& document, const char* message_name, GVariant* parameters);

// The JS context of the document's page world; empty when its frame is gone.
GObjectHandle<JSCContext> page_context(const std::shared_ptr<Document>& document);

// Small readers of native call arguments.
JSCValue* arg(GPtrArray* args, guint i);
bool is_string(JSCValue* value);
// A string value's UTF-8 text, NUL characters and all.
std::string string_of(JSCValue* value);

}  // namespace ordavin::gtk::extension
