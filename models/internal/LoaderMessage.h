// LoaderMessage: the one way the models layer writes its "3DS Loader:" lines.
// Messages go to standard output, the toolkit's console, where tests capture
// them.
#ifndef KELTA_LOADER_MESSAGE_H
#define KELTA_LOADER_MESSAGE_H

#include <cstdarg>
#include <cstdio>

namespace kelta {

// Prints "3DS Loader: " followed by the formatted text (which brings its own
// line end).
inline void VLoaderMessage(const char* format, std::va_list args) {
  std::fputs("3DS Loader: ", stdout);
  std::vprintf(format, args);
}

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
inline void LoaderMessage(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  VLoaderMessage(format, args);
  va_end(args);
}

}  // namespace kelta

#endif
