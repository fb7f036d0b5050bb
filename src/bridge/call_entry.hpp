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

  // A call whose key does not match, or whose document is no longer its frame's current one,
  // writes one line to `drop_log` (standard error unless replaced) and is dropped: the responder
  // is never called.
  void invoke(const std::shared_ptr<host::Webview>& webview, InvokeRequest request, CallResponder respond) const;

  // Where the lines of dropped calls go; tests replace it.
  std::function<void(std::string_view line)> drop_log;

 private:
  std::string invoke_key_;
  AccessDecider decide_;
  std::shared_ptr<CommandRegistry> registry_;
};

// The key mismatch line. It names the command, never a key.
std::string key_mismatch_line(std::string_view command);
// The line of a call from a document that has ended.
std::string ended_document_line(std::string_view command);

}  // namespace ordavin::bridge
