#pragma once
// Windows command lines: a program on Windows receives one string and splits it into arguments
// itself (CommandLineToArgvW, or the C runtime's own parser, which agree on everything the
// quoting below produces). Portable, so that the quoting is tested everywhere.
#include <string>
#include <string_view>
#include <vector>

namespace ordavin::commands {

// Quotes one argument so that the started program receives exactly `utf8` as one argument:
// enclosed in double quotes, every double quote escaped with a backslash, and every run of
// backslashes that precedes a double quote or the closing quote doubled. Nothing else is
// touched (spaces, tabs, shell characters and non-ASCII text are literal inside the quotes).
// A NUL character cannot travel in a command line; callers reject such input first.
std::string quote_windows_argument(std::string_view utf8);

// Splits a whole command line the way the program it starts would: the program name first (up
// to the first unquoted space or tab; quotes removed, backslashes literal), then the arguments
// by the C runtime's rules (2n backslashes before a quote give n backslashes and the quote
// opens or closes a quoted part, 2n+1 give n backslashes and a literal quote, other backslashes
// are literal; two quotes inside a quoted part give one literal quote). Works on UTF-8 bytes:
// every character with a meaning here is ASCII.
std::vector<std::string> split_windows_command_line(std::string_view line);

}  // namespace ordavin::commands
