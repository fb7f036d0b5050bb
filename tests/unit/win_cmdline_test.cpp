#include "commands/win_cmdline.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../windows/quoting_cases.hpp"

namespace ordavin::commands {
namespace {

using Argv = std::vector<std::string>;

TEST(WindowsQuoting, QuotesEveryTableRowExactly) {
  for (const auto& row : testing::kQuotingCases) {
    EXPECT_EQ(quote_windows_argument(row.target), row.quoted) << row.name;
  }
}

TEST(WindowsQuoting, EveryTableRowComesBackAsExactlyOneArgument) {
  for (const auto& row : testing::kQuotingCases) {
    // The shell builds the child's command line as the quoted program followed by the
    // parameters.
    std::string line = "\"C:\\Program Files\\prog.exe\" " + quote_windows_argument(row.target);
    EXPECT_EQ(split_windows_command_line(line), (Argv{"C:\\Program Files\\prog.exe", std::string(row.target)}))
        << row.name;
  }
}

// Every string of up to seven characters over the characters that matter (and a letter)
// survives quoting and splitting unchanged: the table above cannot miss a combination.
TEST(WindowsQuoting, RoundTripsEveryShortStringOverTheSpecialCharacters) {
  constexpr char kAlphabet[] = {'a', ' ', '\t', '"', '\\'};
  std::size_t checked = 0;
  for (std::size_t length = 0; length <= 7; ++length) {
    std::vector<std::size_t> digits(length, 0);
    for (;;) {
      std::string s;
      for (std::size_t d : digits) s += kAlphabet[d];
      Argv got = split_windows_command_line("p " + quote_windows_argument(s));
      ASSERT_EQ(got, (Argv{"p", s})) << "input [" << s << "] quoted [" << quote_windows_argument(s) << "]";
      ++checked;
      std::size_t pos = 0;
      while (pos < length && ++digits[pos] == std::size(kAlphabet)) digits[pos++] = 0;
      if (pos == length) break;
    }
  }
  EXPECT_EQ(checked, 97656u);  // 5^0 + 5^1 + ... + 5^7
}

// The splitter itself, against the C runtime's documented behaviour, so that the round trips
// above prove something about the real parser.
TEST(WindowsCommandLineSplit, FollowsTheRuntimeRules) {
  struct Row {
    const char* line;
    Argv argv;
  };
  const Row rows[] = {
      {R"(p "a b c" d e)", {"p", "a b c", "d", "e"}},
      {R"(p "ab\"c" "\\" d)", {"p", R"(ab"c)", R"(\)", "d"}},
      {R"(p a\\\b d"e f"g h)", {"p", R"(a\\\b)", "de fg", "h"}},
      {R"(p a\\\"b c d)", {"p", R"(a\"b)", "c", "d"}},
      {R"(p a\\\\"b c" d e)", {"p", R"(a\\b c)", "d", "e"}},
      {R"(p a"b"" c d)", {"p", R"(ab" c d)"}},
      {"p \t a  \t b ", {"p", "a", "b"}},
      {R"(p "")", {"p", ""}},
      {R"(p "" "")", {"p", "", ""}},
      {R"("C:\Program Files\x.exe" a)", {R"(C:\Program Files\x.exe)", "a"}},
      {R"(C:\dir\x.exe\ a)", {R"(C:\dir\x.exe\)", "a"}},
      {"p", {"p"}},
      {"", {""}},
  };
  for (const auto& row : rows) EXPECT_EQ(split_windows_command_line(row.line), row.argv) << row.line;
}

}  // namespace
}  // namespace ordavin::commands
