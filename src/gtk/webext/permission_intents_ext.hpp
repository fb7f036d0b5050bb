#pragma once
// The web-process side of permission intents (gtk/protocol/permission_intents.hpp).
#include <webkit2/webkit-web-extension.h>

#include <memory>

#include "gtk/webext/extension_documents.hpp"

namespace ordavin::gtk::extension {

// Gives the document's page world (`global`, of `context`) the native its intents script takes,
// bound to `document`. Called when the document's global object is made, before any script runs.
void define_permission_intent(JSCContext* context, JSCValue* global, State& state,
                              const std::shared_ptr<Document>& document);

}  // namespace ordavin::gtk::extension
