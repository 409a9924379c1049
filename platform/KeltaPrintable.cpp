// Kelta_PrintableText: the escapes that keep a name to its one line.
#include "KeltaPlatform.h"

#include <cstdio>

std::string Kelta_PrintableText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The UTF-8 form of a C1 control (U+0080 to U+009F), which some
    // terminals obey like the ASCII ones.
    const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c >= 0x20 && c != 0x7F && !c1) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    switch (c) {
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    char escape[8];
    if (c1) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(text[++i]));
    } else {
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
    }
    out += escape;
  }
  return out;
}
