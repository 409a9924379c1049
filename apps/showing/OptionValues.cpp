// OptionValues: the programs' option values.
#include "OptionValues.h"

#include "KeltaPlatform.h"

#include <cerrno>
#include <cstdlib>

namespace options {

std::string Quoted(const std::string& text) { return "'" + Kelta_PrintableText(text) + "'"; }

bool BadValue(const std::string& option, const std::string& value, const std::string& expected,
              std::string* problem) {
  *problem = "bad value " + Quoted(value) + " for " + option + ": expected " + expected;
  return false;
}

std::string CommandLineError(const std::string& program, const std::string& problem, const std::string& synopsis) {
  return ProblemLine(program, problem) + "usage: " + synopsis + "\n";
}

std::string ProblemLine(const std::string& program, const std::string& problem) {
  return program + ": " + problem + "\n";
}

bool ParseInt(const std::string& text, long low, long high, long* out) {
  // strtol alone would skip leading blanks, take a sign and stop at the first other character,
  // reading "12x" as 12.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  // strtol sets errno on overflow but does not clear it, so an old error would refuse a good
  // number.
  errno = 0;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (errno || v < low || v > high) return false;
  *out = v;
  return true;
}

bool ParseSize(const std::string& text, long max, int* width, int* height) {
  // Splits at the first x: "640x480x2" leaves "480x2", which ParseInt refuses. Locals take both
  // numbers, so a refusal changes neither output; max must fit an int.
  const std::size_t x = text.find('x');
  long w = 0, h = 0;
  if (x == std::string::npos || !ParseInt(text.substr(0, x), 2, max, &w) ||
      !ParseInt(text.substr(x + 1), 2, max, &h))
    return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

// KELTA_VERSION has to be a string literal, as it is joined to its neighbours at compile time.
std::string VersionLine(const char* program) { return std::string(program) + " " KELTA_VERSION "\n"; }

}  // namespace options
