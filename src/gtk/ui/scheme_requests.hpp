#pragma once
// The two in-process schemes' handlers: the local origin, answered from the host's assets, and
// the command endpoint, whose requests are read (their bodies within the request budget) and
// handed to the page bridge's endpoint hook.
#include <webkit2/webkit2.h>

#include "bridge/endpoint.hpp"

namespace ordavin::gtk {

class GtkHost;

using bridge::kEndpointScheme;

void on_local_request(WebKitURISchemeRequest* request, GtkHost* app);
void on_endpoint_request(WebKitURISchemeRequest* request, GtkHost* app);

}  // namespace ordavin::gtk
