#pragma once
// The user's answers to the browser's permission prompts, per origin: "allow" or "block" for
// each kind of permission ("notifications", "camera", ...). Kept as a small JSON file in the
// browser profile:
//
//   {"version": 1, "origins": {"https://chat.example": {"notifications": "allow"}}}
//
// Entries this version does not know (other kinds, other answers) are kept as they are.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace ordavin::host {

enum class PermissionAnswer { Ask, Allow, Block };

class PermissionStore {
 public:
  // Reads the file's text; an empty text is an empty store. Anything else that is not the
  // format above is an error that says what is wrong.
  static Result<PermissionStore> parse(std::string_view text);
  // The file's text.
  [[nodiscard]] std::string serialize() const;

  // Ask when nothing is remembered for the origin and kind.
  [[nodiscard]] PermissionAnswer answer(const std::string& origin, const std::string& kind) const;
  // Remembers Allow or Block; Ask forgets.
  void remember(const std::string& origin, const std::string& kind, PermissionAnswer answer);
  // The origins with that answer for that kind, in order.
  [[nodiscard]] std::vector<std::string> origins(const std::string& kind, PermissionAnswer answer) const;

 private:
  // origin -> kind -> answer text, unknown answers included.
  std::map<std::string, std::map<std::string, std::string>> answers_;
};

}  // namespace ordavin::host
