#pragma once
// The one way a script or a page of the host is filled at run time (page scripts, the host's own
// HTML pages). A template marks two kinds of placeholder, each replaced at every occurrence:
//   __RAW_name__    the given text as it is (a script or function inserted into another, a fixed
//                   sentence of ours in a page);
//   __VALUE_name__  a JSON value, as a JSON.parse call on an escaped literal (js_value.hpp); in
//                   an HTML page the literal holds no "<", so it is safe inside a script element.
// Names are lower snake case. Both forms are plain identifiers, so the .js sources stay valid
// JavaScript. Inserted text is not scanned again.
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/result.hpp"

namespace ordavin::bridge {

class ScriptTemplate {
 public:
  explicit ScriptTemplate(std::string_view text) : text_(text) {}
  // A template of an HTML page.
  static ScriptTemplate html_page(std::string_view text) {
    ScriptTemplate page(text);
    page.html_ = true;
    return page;
  }

  ScriptTemplate& raw(std::string name, std::string text);
  ScriptTemplate& value(std::string name, nlohmann::json value);

  // Fails when a value cannot be serialised, when a placeholder has nothing to fill it, or when
  // something was given for a placeholder the template does not have (a misspelt name).
  [[nodiscard]] Result<std::string> render() const;

 private:
  std::string_view text_;
  bool html_ = false;
  std::map<std::string, std::string, std::less<>> raw_;
  std::map<std::string, nlohmann::json, std::less<>> values_;
};

}  // namespace ordavin::bridge
