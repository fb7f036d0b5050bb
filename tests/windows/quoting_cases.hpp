#pragma once
// The quoting table: targets handed to a named program as one command-line argument, with the
// exact quoted text. The unit tests check the quoting and its round trip through the splitter;
// the Windows check hands every target to a real program under wine and reads back its argv.
#include <string_view>

namespace ordavin::testing {

struct QuotingCase {
  std::string_view name;
  std::string_view target;  // UTF-8
  std::string_view quoted;
};

inline constexpr QuotingCase kQuotingCases[] = {
    {"empty", "", R"("")"},
    {"plain address", "https://chat.ordavin.example/c/1?x=1&y=2", R"("https://chat.ordavin.example/c/1?x=1&y=2")"},
    {"spaces", "https://a.example/two words", R"("https://a.example/two words")"},
    {"tab", "https://a.example/\tx", "\"https://a.example/\tx\""},
    {"leading and trailing spaces", "  https://a.example/  ", R"("  https://a.example/  ")"},
    {"quotes inside", R"(https://a.example/say "hi")", R"("https://a.example/say \"hi\"")"},
    {"argument injection", R"(https://a.example/" --new-window "https://b.example/)",
     R"("https://a.example/\" --new-window \"https://b.example/")"},
    {"only a quote", R"(")", R"("\"")"},
    {"two quotes", R"("")", R"("\"\"")"},
    {"trailing backslash", R"(C:\dir\)", R"("C:\dir\\")"},
    {"trailing backslash run", R"(C:\dir\\\)", R"("C:\dir\\\\\\")"},
    {"backslash before quote", R"(a\"b)", R"("a\\\"b")"},
    {"two backslashes before quote", R"(a\\"b)", R"("a\\\\\"b")"},
    {"backslashes elsewhere are literal", R"(\\server\share\a\\b)", R"("\\server\share\a\\b")"},
    {"only a backslash", R"(\)", R"("\\")"},
    {"shell characters", R"(https://a.example/?q=%PATH%&x=^|<>)", R"("https://a.example/?q=%PATH%&x=^|<>")"},
    {"non-ASCII", "https://例え.example/ü?q=日本語 ✓", "\"https://例え.example/ü?q=日本語 ✓\""},
    {"mail address", "mailto:someone@a.example?subject=Hello \"World\"",
     R"("mailto:someone@a.example?subject=Hello \"World\"")"},
};

}  // namespace ordavin::testing
