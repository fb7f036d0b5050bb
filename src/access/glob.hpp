#pragma once
// Label globs: shell-wildcard patterns matched against the whole of a window or web view label,
// case-sensitively. `*` matches any run of characters (slashes included), `?` one character,
// `[abc]` / `[a-z]` one character of the class and `[!abc]` one character outside it.
// Characters are Unicode scalar values of the UTF-8 text, so `?` never splits a character; a
// maximal ill-formed subpart is one character of its own.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace ordavin::access {

class LabelGlob {
 public:
  LabelGlob() = default;  // matches the empty label only
  // Fails on an unterminated or empty bracket class.
  static Result<LabelGlob> compile(std::string_view pattern);

  [[nodiscard]] bool matches(std::string_view label) const;
  [[nodiscard]] const std::string& text() const { return text_; }

  friend bool operator==(const LabelGlob& a, const LabelGlob& b) { return a.text_ == b.text_; }

  struct Range {
    char32_t first;
    char32_t last;
  };
  struct Token {
    enum class Kind : std::uint8_t { Literal, AnyOne, AnyRun, Class } kind;
    bool negated = false;      // Class: matches a character outside the ranges
    char32_t literal = 0;      // Literal
    std::uint32_t ranges_begin = 0;  // Class: [begin, end) in ranges_
    std::uint32_t ranges_end = 0;
  };

 private:
  std::string text_;
  std::vector<Token> tokens_;
  std::vector<Range> ranges_;
  bool literal_only_ = true;  // no wildcard at all: compared as plain bytes
};

}  // namespace ordavin::access
