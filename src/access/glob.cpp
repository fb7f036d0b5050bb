#include "access/glob.hpp"

#include "support/text.hpp"

namespace ordavin::access {

namespace {

// A maximal ill-formed subpart of the UTF-8 text (see decode_utf8) is one character of its own:
// a value outside Unicode made of its bytes, so it never equals a valid character or a
// different subpart.
constexpr char32_t kIllFormedMark = 0x80000000u;

// Decodes the character at `pos` and advances past it.
char32_t next_char(std::string_view text, std::size_t& pos) {
  const Utf8Step step = decode_utf8(text.substr(pos));
  const std::string_view bytes = text.substr(pos, step.length);
  pos += step.length;
  if (step.code_point) return *step.code_point;
  char32_t value = kIllFormedMark | static_cast<char32_t>(bytes.size() << 24);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    value |= static_cast<char32_t>(static_cast<unsigned char>(bytes[i])) << (8 * (2 - i));
  }
  return value;
}

}  // namespace

Result<LabelGlob> LabelGlob::compile(std::string_view pattern) {
  LabelGlob glob;
  glob.text_ = std::string(pattern);
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const std::size_t start = pos;
    const char32_t c = next_char(pattern, pos);
    Token token{};
    if (c == U'*') {
      // Runs of stars match what one star matches.
      if (!glob.tokens_.empty() && glob.tokens_.back().kind == Token::Kind::AnyRun) continue;
      token.kind = Token::Kind::AnyRun;
    } else if (c == U'?') {
      token.kind = Token::Kind::AnyOne;
    } else if (c == U'[') {
      token.kind = Token::Kind::Class;
      if (pos < pattern.size() && pattern[pos] == '!') {
        token.negated = true;
        ++pos;
      }
      token.ranges_begin = static_cast<std::uint32_t>(glob.ranges_.size());
      bool closed = false;
      bool first = true;
      while (pos < pattern.size()) {
        // A `]` right after the opening (or the `!`) is a member, not the end.
        if (pattern[pos] == ']' && !first) {
          ++pos;
          closed = true;
          break;
        }
        first = false;
        const char32_t low = next_char(pattern, pos);
        char32_t high = low;
        if (pos + 1 < pattern.size() && pattern[pos] == '-' && pattern[pos + 1] != ']') {
          ++pos;
          high = next_char(pattern, pos);
          if (high < low) {
            return Error{"label pattern '" + glob.text_ + "': reversed range in bracket class at byte " +
                         std::to_string(start)};
          }
        }
        glob.ranges_.push_back({low, high});
      }
      if (!closed) {
        return Error{"label pattern '" + glob.text_ + "': unterminated bracket class at byte " +
                     std::to_string(start)};
      }
      token.ranges_end = static_cast<std::uint32_t>(glob.ranges_.size());
    } else {
      token.kind = Token::Kind::Literal;
      token.literal = c;
    }
    if (token.kind != Token::Kind::Literal) glob.literal_only_ = false;
    glob.tokens_.push_back(token);
  }
  return glob;
}

bool LabelGlob::matches(std::string_view label) const {
  if (literal_only_) return label == text_;

  const auto single = [&](const Token& token, char32_t c) {
    switch (token.kind) {
      case Token::Kind::Literal:
        return c == token.literal;
      case Token::Kind::AnyOne:
        return true;
      case Token::Kind::Class: {
        bool in = false;
        for (std::uint32_t i = token.ranges_begin; i < token.ranges_end && !in; ++i) {
          in = ranges_[i].first <= c && c <= ranges_[i].last;
        }
        return in != token.negated;
      }
      case Token::Kind::AnyRun:
        break;
    }
    return false;
  };

  // Single-star backtracking: every token but `*` takes exactly one character, so on a mismatch
  // only the latest star needs to take one more. Linear in practice, never exponential.
  std::size_t t = 0;
  std::size_t pos = 0;
  std::size_t star_token = tokens_.size();
  std::size_t star_pos = 0;
  while (pos < label.size()) {
    if (t < tokens_.size() && tokens_[t].kind == Token::Kind::AnyRun) {
      star_token = t++;
      star_pos = pos;
      continue;
    }
    std::size_t after = pos;
    const char32_t c = next_char(label, after);
    if (t < tokens_.size() && single(tokens_[t], c)) {
      ++t;
      pos = after;
      continue;
    }
    if (star_token == tokens_.size()) return false;
    t = star_token + 1;
    next_char(label, star_pos);
    pos = star_pos;
  }
  while (t < tokens_.size() && tokens_[t].kind == Token::Kind::AnyRun) ++t;
  return t == tokens_.size();
}

}  // namespace ordavin::access
