// The open scope: any target a page sends is admitted or refused in bounded time (RE2 does not
// backtrack; libFuzzer's -timeout catches a slow match), the default scope admits exactly the
// web, mail and telephone addresses it describes, and any custom pattern either compiles or is
// refused with a message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#include "commands/open_scope.hpp"
#include "support/text.hpp"

namespace {

using ordavin::commands::OpenScope;

const OpenScope& default_scope() {
  static const OpenScope scope = OpenScope::compile(ordavin::commands::kDefaultOpenPattern).value();
  return scope;
}

bool ascii_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The default pattern read for ASCII targets: a scheme prefix, a word character, then at least
// one more character on the same line.
bool default_admits_ascii(std::string_view target) {
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
    if (!target.starts_with(prefix)) continue;
    std::string_view rest = target.substr(prefix.size());
    if (rest.size() >= 2 && ascii_word(rest[0]) && rest[1] != '\n') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  if (input.ConsumeBool()) {
    // A custom scope from the settings and a target for it.
    const std::string pattern = input.ConsumeRandomLengthString(64);
    const std::string target = input.ConsumeRemainingBytesAsString();
    auto scope = OpenScope::compile_whole(pattern);
    if (!scope) {
      if (!scope.message().starts_with("invalid regex ^")) __builtin_trap();
      return 0;
    }
    (void)scope->admits(target);
    return 0;
  }
  const std::string target = input.ConsumeRemainingBytesAsString();
  if (!ordavin::is_valid_utf8(target)) return -1;  // targets come from JSON strings
  const bool admitted = default_scope().admits(target);
  bool ascii = true;
  for (char c : target) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii && admitted != default_admits_ascii(target)) __builtin_trap();
  if (admitted && !(target.starts_with("mailto:") || target.starts_with("tel:") || target.starts_with("http://") ||
                    target.starts_with("https://"))) {
    __builtin_trap();
  }
  return 0;
}
