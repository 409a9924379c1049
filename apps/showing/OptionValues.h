// OptionValues: reading the values of command-line options, shared by the
// tools (kelta_snapshot, kelta_view) so that both accept and refuse values
// alike and word their refusals alike.
#ifndef KELTA_OPTION_VALUES_H
#define KELTA_OPTION_VALUES_H

#include <string>

namespace options {

// Sets *problem to "bad value 'VALUE' for OPTION: expected EXPECTED" and
// returns false, for `return BadValue(...)` in a parser.
bool BadValue(const std::string& option, const std::string& value, const std::string& expected,
              std::string* problem);

// A whole decimal number of digits only (no sign, no space) in [low, high].
bool ParseInt(const std::string& text, long low, long high, long* out);

// "WxH", each a whole number from 2 to max.
bool ParseSize(const std::string& text, long max, int* width, int* height);

}  // namespace options

#endif
