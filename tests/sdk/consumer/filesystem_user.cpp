// Part of the user's program that works with std::filesystem through a
// using-directive, beside the whole toolkit's header.
#include "Kelta.h"

#include <filesystem>
#include <string>

using namespace std::filesystem;

std::string ModelFolder(const char* model) {
  path p(model);
  return p.parent_path().string();
}
