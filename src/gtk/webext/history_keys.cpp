#include "gtk/webext/history_keys.hpp"

#include <webkit2/webkit-web-extension.h>

#include <string_view>

#include "gtk/protocol/callbacks.hpp"
#include "gtk/protocol/frame_messages.hpp"
#include "gtk/protocol/glib_handles.hpp"
#include "gtk/webext/natives.hpp"

namespace ordavin::gtk::js {
extern const std::string_view kJsHistoryKeys;
}

namespace ordavin::gtk {
namespace {

// The host's own script world: its globals and listeners are out of the page's reach.
struct Keys {
  WebKitScriptWorld* world;
};

using PageRef = WeakRef<WebKitWebPage>;

void notify(const char* direction, PageRef* page_ref) {
  auto page = page_ref->get();
  if (!page) return;
  if (g_strcmp0(direction, "back") == 0 || g_strcmp0(direction, "forward") == 0 ||
      g_strcmp0(direction, "button-left") == 0 || g_strcmp0(direction, "button-taken") == 0) {
    webkit_web_page_send_message_to_view(page.get(),
                                         webkit_user_message_new(kHistoryKey, g_variant_new_string(direction)), nullptr,
                                         nullptr, nullptr);
  }
}

// Each new document of each frame gets the watcher, in the host's world of that frame.
void document_started(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, Keys* keys) {
  auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, keys->world));
  auto install = adopt(jsc_context_evaluate(context.get(), js::kJsHistoryKeys.data(),
                                            static_cast<gssize>(js::kJsHistoryKeys.size())));
  auto callback = native<notify>(context.get(), nullptr, std::make_unique<PageRef>(page));
  if (install && jsc_value_is_function(install.get())) {
    auto result = adopt(jsc_value_function_call(install.get(), JSC_TYPE_VALUE, callback.get(), G_TYPE_NONE));
  }
  jsc_context_clear_exception(context.get());
}

}  // namespace

void watch_history_keys() {
  // The page's own world is cleared for every new document, the host's world only once it is
  // in use in a frame: the page's is the one to follow.
  connect<document_started>(webkit_script_world_get_default(), "window-object-cleared",
                            std::make_unique<Keys>(Keys{webkit_script_world_new_with_name("ordavin-history-keys")}));
}

}  // namespace ordavin::gtk
