// TextFile: a whole text file into a string, for the display description
// and pose script readers.
#ifndef KELTA_TEXT_FILE_H
#define KELTA_TEXT_FILE_H

#include <fstream>
#include <sstream>
#include <string>

namespace kelta {

// True with *text the file's bytes, or false when it cannot be read.
inline bool ReadTextFile(const char* path, std::string* text) {
  std::ifstream in(path ? path : "", std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return false;
  *text = bytes.str();
  return true;
}

}  // namespace kelta

#endif
