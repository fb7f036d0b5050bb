/*
 * Reads JSON text by recursive descent with one cursor that all the routines share. The function
 * at the end starts a reader over the text and asks it for a whole document; from there each
 * routine consumes its own piece at the cursor and answers with a bool. A false from a nested
 * value, string or escape goes straight up to that function. Nothing is rewound or repaired on the
 * way, so a half-built value is simply dropped with the read.
 */
#include "bridge/json_reader.hpp"

#include <charconv>
#include <cstdint>
#include <string>

#include "bridge/json_scan.hpp"
#include "support/text.hpp"

namespace ordavin::bridge {
namespace {

using nlohmann::json;

// Holds pointers into the caller's text, which must therefore outlive the reader. at_ only moves
// forward and never passes end_.
class Reader {
 public:
  Reader(std::string_view text, std::size_t max_depth)
      : at_(text.data()), end_(text.data() + text.size()), max_depth_(max_depth) {}

  // The whole text as one value with nothing but white space around it.
  bool document(json& out) {
    skip_space();
    if (!value(out, 0)) return false;
    skip_space();
    // Text left over after the value fails the read: `1 2` stops in front of the 2.
    return at_ == end_;
  }

 private:
  const char* at_;
  const char* end_;
  std::size_t max_depth_;

  void skip_space() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  bool take(char c) {
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  // Consumes w only if all of it is there. The length is compared first, so that the view never
  // reaches past end_.
  bool word(std::string_view w) {
    if (static_cast<std::size_t>(end_ - at_) < w.size() || std::string_view(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }

  bool value(json& out, std::size_t depth) {
    if (at_ == end_) return false;
    // The first byte alone picks the kind. Containers are given depth + 1, so the outermost one is
    // level 1: a max_depth of 1 takes `[1]` and refuses `[[1]]`.
    switch (*at_) {
      case '{':
        return object(out, depth + 1);
      case '[':
        return array(out, depth + 1);
      case '"': {
        std::string text;
        if (!string(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't':
        // Stored before the rest of the word is checked; after a mismatch such as `tru` the value
        // is discarded with the failed read.
        out = true;
        return word("true");
      case 'f':
        out = false;
        return word("false");
      case 'n':
        out = nullptr;
        return word("null");
      default:
        // Also the way out for stray bytes: number() refuses whatever does not start with a minus
        // or a digit.
        return number(out);
    }
  }

  bool object(json& out, std::size_t depth) {
    if (depth > max_depth_) return false;
    ++at_;
    out = json::object();
    skip_space();
    if (take('}')) return true;
    for (;;) {
      std::string key;
      if (!string(key)) return false;
      skip_space();
      if (!take(':')) return false;
      skip_space();
      json item;
      if (!value(item, depth)) return false;
      out[std::move(key)] = std::move(item);  // a repeated key: the last one stands
      skip_space();
      if (take('}')) return true;
      if (!take(',')) return false;
      // The loop now demands another key, so the trailing comma in `{"a":1,}` fails at the brace.
      skip_space();
    }
  }

  bool array(json& out, std::size_t depth) {
    if (depth > max_depth_) return false;
    ++at_;
    out = json::array();
    skip_space();
    if (take(']')) return true;
    for (;;) {
      json item;
      if (!value(item, depth)) return false;
      out.push_back(std::move(item));
      skip_space();
      if (take(']')) return true;
      if (!take(',')) return false;
      // The empty array was dealt with before the loop, so a bracket right after a comma reaches
      // value() and fails: `[1,]` is refused.
      skip_space();
    }
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, read as nlohmann::json reads it: without a
  // fraction or exponent as an unsigned (no sign) or signed 64-bit integer, else (or when the
  // integer does not fit) as a double. A double out of range is left to the general parser.
  bool number(json& out) {
    const char* begin = at_;
    take('-');
    if (at_ == end_) return false;
    // Nothing more is consumed after a leading zero. `01` reads as 0 with the 1 left over, which
    // the caller then refuses.
    if (*at_ == '0') {
      ++at_;
    } else if (*at_ >= '1' && *at_ <= '9') {
      skip_digits();
    } else {
      return false;
    }
    bool integral = true;
    if (take('.')) {
      integral = false;
      if (!skip_digits()) return false;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      integral = false;
      ++at_;
      // At most one sign is taken; a second one fails the digit test below.
      if (!take('+')) take('-');
      if (!skip_digits()) return false;
    }
    // An integer that does not fit falls through to the double: 18446744073709551615 stays an
    // unsigned integer, 18446744073709551616 becomes a double.
    if (integral) {
      if (*begin == '-') {
        std::int64_t n = 0;
        if (std::from_chars(begin, at_, n).ec == std::errc()) {
          out = n;
          return true;
        }
      } else {
        std::uint64_t n = 0;
        if (std::from_chars(begin, at_, n).ec == std::errc()) {
          out = n;
          return true;
        }
      }
    }
    double d = 0;
    const auto [stop, error] = std::from_chars(begin, at_, d);
    // `1e400` is reported as out of range and fails here.
    if (error != std::errc() || stop != at_) return false;
    out = d;
    return true;
  }

  bool skip_digits() {
    const char* start = at_;
    while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
    return at_ != start;
  }

  // A string, from its opening quote. The text up to the closing quote bounds the decoded size
  // (no escape decodes to more bytes than it takes), so the string is sized once.
  bool string(std::string& out) {
    if (!take('"')) return false;
    // The first pass looks for the closing quote and leaves at_ alone. A backslash takes the next
    // byte with it, so an escaped quote does not end the scan. Whether the escape is a valid one
    // is left to the second pass.
    const char* scan = at_;
    for (;;) {
      scan = plain_json_run_end(scan, end_);
      if (scan == end_) return false;
      if (*scan == '"') break;
      if (*scan == '\\' && ++scan == end_) return false;
      ++scan;
    }
    out.reserve(static_cast<std::size_t>(scan - at_));
    for (;;) {
      // The second pass copies a plain run in one step, then deals with the single byte that
      // stopped it.
      const char* run = at_;
      at_ = plain_json_run_end(at_, end_);
      out.append(run, at_);
      if (at_ == end_) return false;
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c == '\\') {
        if (!escape(out)) return false;
      } else if (c >= 0x80) {
        if (!utf8_sequence(out)) return false;
      } else {
        return false;  // a control character must be escaped
      }
    }
  }

  // One well-formed UTF-8 sequence of two to four bytes (no overlong forms, no surrogates,
  // nothing above U+10FFFF).
  bool utf8_sequence(std::string& out) {
    const Utf8Step step = decode_utf8(std::string_view(at_, static_cast<std::size_t>(end_ - at_)));
    if (!step.code_point) return false;
    // The sequence is copied as it came, with no need to encode the code point again.
    out.append(at_, step.length);
    at_ += step.length;
    return true;
  }

  bool escape(std::string& out) {
    ++at_;
    if (at_ == end_) return false;
    const char c = *at_++;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out += c;
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    std::uint32_t code = 0;
    if (!hex4(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a low surrogate alone
    if (code >= 0xD800 && code <= 0xDBFF) {
      std::uint32_t low = 0;
      if (!word("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      // Each half carries ten bits. For D83D and DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, static_cast<char32_t>(code));
    return true;
  }

  // Shifts four hex digits of either case into code, which must come in as zero: `00e9` gives
  // 0xE9.
  bool hex4(std::uint32_t& code) {
    if (end_ - at_ < 4) return false;
    for (int i = 0; i < 4; ++i) {
      const char c = *at_++;
      code <<= 4;
      if (c >= '0' && c <= '9') {
        code |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        code |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        code |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }
};

}  // namespace

// With a max_depth of 0 every array and object is refused, while a bare scalar such as `5` is
// still read.
std::optional<nlohmann::json> read_json_fast(std::string_view text, std::size_t max_depth) {
  json out;
  if (!Reader(text, max_depth).document(out)) return std::nullopt;
  return out;
}

}  // namespace ordavin::bridge
