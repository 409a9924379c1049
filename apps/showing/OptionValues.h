// OptionValues: reading the values of command-line options, shared by the
// tools (kelta_snapshot, kelta_view) so that both accept and refuse values
// alike and word their refusals alike; and the version line of every
// program.
#ifndef KELTA_OPTION_VALUES_H
#define KELTA_OPTION_VALUES_H

#include <string>

namespace options {

// "'TEXT'": a file name or an argument quoted for a message line, its
// control characters escaped (Kelta_PrintableText).
std::string Quoted(const std::string& text);

// Sets *problem to "bad value 'VALUE' for OPTION: expected EXPECTED" and
// returns false, for `return BadValue(...)` in a parser.
bool BadValue(const std::string& option, const std::string& value, const std::string& expected,
              std::string* problem);

// What a program writes to standard error for a command line it cannot use
// (an unknown option, a bad value, a missing file name): the problem's line
// and the usage line, "PROGRAM: PROBLEM\nusage: SYNOPSIS\n".
std::string CommandLineError(const std::string& program, const std::string& problem, const std::string& synopsis);

// What it writes for any other problem (a file, the screen): one line,
// "PROGRAM: PROBLEM\n".
std::string ProblemLine(const std::string& program, const std::string& problem);

// A whole decimal number of digits only (no sign, no space) in [low, high].
bool ParseInt(const std::string& text, long low, long high, long* out);

// "WxH", each a whole number from 2 to max.
bool ParseSize(const std::string& text, long max, int* width, int* height);

// What --version prints: "PROGRAM VERSION" and a newline, the project's
// version as the build gives it.
std::string VersionLine(const char* program);

}  // namespace options

#endif
