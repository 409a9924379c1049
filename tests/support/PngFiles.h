// PNG files read back by the tests (through stb_image), for pictures that
// must be compared exactly: the tools' PNG output, screenshots.
#ifndef KELTA_PNG_FILES_H
#define KELTA_PNG_FILES_H

#include "KeltaImageFixtures.h"

#include <string>

namespace kelta_test {

// True when the file begins with the PNG signature.
bool IsPngFile(const std::string& path);

// The PNG file's pixels as 3-channel RGB, top row first; an empty picture
// (width 0) when the file cannot be read or is no PNG.
Picture ReadPngFile(const std::string& path);

}  // namespace kelta_test

#endif
