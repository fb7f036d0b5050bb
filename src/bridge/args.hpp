/*
 * Turns members of a call's JSON body into C++ values, with the target type choosing the decoder
 * at compile time. Args looks up the member, handles absence and null, and passes the value to
 * ArgDecoder; a decoder returns only a reason, to which Args adds the key and the command. The
 * container decoders call the decoder of their element type, so nested types such as a vector of
 * optionals work without further code. Decoding stops at the first mismatch.
 */
#pragma once
// Decoding the named arguments of a command from a call's body. Each argument has a key (its
// name in lower camel case, `eventId`); every failure reads
//   invalid args `<key>` for command `<name>`: <reason>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/invoke.hpp"
#include "support/result.hpp"

namespace ordavin::bridge {

// How a JSON value becomes a T. A specialisation returns the reason of a mismatch as the error.
template <class T, class Enable = void>
struct ArgDecoder;

// Keeps a reference to the body, so the body must outlive this object; the command word is copied.
class Args {
 public:
  // `command` is the full name; errors quote its command word.
  Args(std::string_view command, const InvokeBody& body) : command_(command_word(command)), body_(body) {}

  // An explicit null is treated like a missing key, so a decoder called from here never sees a
  // null at the top level.
  template <class T>
  Result<T> required(std::string_view key) const {
    if (key.empty()) return fail(key, "command " + command_ + " has an argument with no name with a non-optional value");
    auto value = lookup(key);
    if (!value) return value.error();
    if (*value == nullptr || (*value)->is_null()) return fail(key, "command " + command_ + " missing required key " + std::string(key));
    auto decoded = ArgDecoder<T>::decode(**value);
    if (!decoded) return fail(key, decoded.message());
    return decoded;
  }

  // Absent and null both give an empty optional, but a value of the wrong type is still an error,
  // as is a bytes body.
  template <class T>
  Result<std::optional<T>> optional(std::string_view key) const {
    auto value = lookup(key);
    if (!value) return value.error();
    if (*value == nullptr || (*value)->is_null()) return std::optional<T>{};
    auto decoded = ArgDecoder<T>::decode(**value);
    if (!decoded) return fail(key, decoded.message());
    return std::optional<T>(std::move(decoded).value());
  }

  [[nodiscard]] const std::string& command() const { return command_; }

  // "invalid args `<key>` for command `<name>`: <reason>"
  [[nodiscard]] Error fail(std::string_view key, std::string_view reason) const;

 private:
  // The member under `key`, nullptr when absent; an error for a bytes body.
  [[nodiscard]] Result<const nlohmann::json*> lookup(std::string_view key) const;

  std::string command_;
  const InvokeBody& body_;
};

// "invalid type: <found>, expected <what>"
std::string type_mismatch(const nlohmann::json& value, std::string_view expected);

// Passes a value through unchanged, for commands that examine the JSON themselves. Through
// Args::required it still cannot be null, since that is refused before decoding.
template <>
struct ArgDecoder<nlohmann::json> {
  static Result<nlohmann::json> decode(const nlohmann::json& v) { return v; }
};

template <>
struct ArgDecoder<std::string> {
  static Result<std::string> decode(const nlohmann::json& v) {
    if (!v.is_string()) return Error{type_mismatch(v, "a string")};
    return v.get<std::string>();
  }
};

template <>
struct ArgDecoder<bool> {
  static Result<bool> decode(const nlohmann::json& v) {
    if (!v.is_boolean()) return Error{type_mismatch(v, "a boolean")};
    return v.get<bool>();
  }
};

// Integers are accepted as well: 3 decodes to 3.0.
template <>
struct ArgDecoder<double> {
  static Result<double> decode(const nlohmann::json& v) {
    if (!v.is_number()) return Error{type_mismatch(v, "a number")};
    return v.get<double>();
  }
};

// Integers: JSON integers in range only (no fractions, no wrap-around).
template <class T>
struct ArgDecoder<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static Result<T> decode(const nlohmann::json& v) {
    const std::string expected = std::string(std::is_signed_v<T> ? "an integer of " : "an unsigned integer of ") +
                                 std::to_string(sizeof(T) * 8) + " bits";
    // Tested first because is_number_integer is true for unsigned values too, and reading a large
    // one as a signed 64-bit integer would change its value.
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      // For an 8-bit unsigned T, 255 passes, while 300 gives "invalid value: integer `300`,
      // expected an unsigned integer of 8 bits". The cast keeps the comparison unsigned and loses
      // nothing, as the maximum is not negative.
      if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return Error{"invalid value: integer `" + std::to_string(u) + "`, expected " + expected};
      }
      return static_cast<T>(u);
    }
    if (v.is_number_integer()) {
      const auto i = v.get<std::int64_t>();
      // The JSON parser stores non-negative integers as unsigned, so a parsed value that gets here
      // is negative and fits no unsigned T.
      if constexpr (std::is_unsigned_v<T>) {
        return Error{"invalid value: integer `" + std::to_string(i) + "`, expected " + expected};
      } else {
        // The bounds are inclusive: an 8-bit signed T takes -128 and refuses -129.
        if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            i > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
          return Error{"invalid value: integer `" + std::to_string(i) + "`, expected " + expected};
        }
        return static_cast<T>(i);
      }
    }
    // Floating point numbers end here even when they are whole, so 1.0 is a type mismatch for an
    // integer.
    return Error{type_mismatch(v, expected)};
  }
};

// One bad element fails the whole sequence. Its reason is passed on as it is, without the
// element's position.
template <class T>
struct ArgDecoder<std::vector<T>> {
  static Result<std::vector<T>> decode(const nlohmann::json& v) {
    if (!v.is_array()) return Error{type_mismatch(v, "a sequence")};
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& item : v) {
      auto decoded = ArgDecoder<T>::decode(item);
      if (!decoded) return decoded.error();
      out.push_back(std::move(decoded).value());
    }
    return out;
  }
};

// Lets null stand for an empty value inside a container: [1, null] decodes as a vector of optional
// integers, whereas plain integer elements would refuse the null.
template <class T>
struct ArgDecoder<std::optional<T>> {
  static Result<std::optional<T>> decode(const nlohmann::json& v) {
    if (v.is_null()) return std::optional<T>{};
    auto decoded = ArgDecoder<T>::decode(v);
    if (!decoded) return decoded.error();
    return std::optional<T>(std::move(decoded).value());
  }
};

// The result is ordered by key. As with sequences, one bad member fails the whole map, and the
// reason does not name that member.
template <class T>
struct ArgDecoder<std::map<std::string, T>> {
  static Result<std::map<std::string, T>> decode(const nlohmann::json& v) {
    if (!v.is_object()) return Error{type_mismatch(v, "a map")};
    std::map<std::string, T> out;
    for (const auto& [k, item] : v.items()) {
      auto decoded = ArgDecoder<T>::decode(item);
      if (!decoded) return decoded.error();
      out.emplace(k, std::move(decoded).value());
    }
    return out;
  }
};

}  // namespace ordavin::bridge
