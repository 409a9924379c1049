// Message box on a console: the caption and the text as one line on
// standard error, where a user running the program sees it.
#include "KeltaPlatform.h"

#include <cstdio>

void Kelta_MessageBox(const char* caption, const char* text) {
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  std::fflush(stderr);
}
