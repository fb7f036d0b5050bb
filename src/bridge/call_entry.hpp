#pragma once
// The call entry: every call from either transport passes here on the UI thread. It checks the
// invoke key, asks the access check, and dispatches to the command registry.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "access/authority.hpp"
#include "bridge/invoke.hpp"
#include "host/webview.hpp"

namespace ordavin::bridge {

class CommandRegistry;

// Answers one call. Called at most once, on the UI thread.
using CallResponder = std::function<void(InvokeResponse)>;

// The access decision for one call: command, window label, web view label, origin URL.
using AccessDecider = std::function<access::Decision(std::string_view, std::string_view, std::string_view,
                                                     std::string_view)>;

class CallEntry {
 public:
  CallEntry(std::string invoke_key, AccessDecider decide, std::shared_ptr<CommandRegistry> registry);

  // A call whose key does not match writes one line to `key_mismatch_log` (standard error
  // unless replaced) and is dropped: the responder is never called.
  void invoke(const std::shared_ptr<host::Webview>& webview, InvokeRequest request, CallResponder respond) const;

  // Where the key mismatch line goes; tests replace it.
  std::function<void(std::string_view line)> key_mismatch_log;

 private:
  std::string invoke_key_;
  AccessDecider decide_;
  std::shared_ptr<CommandRegistry> registry_;
};

// The key mismatch line. It names the command, never a key.
std::string key_mismatch_line(std::string_view command);

}  // namespace ordavin::bridge
