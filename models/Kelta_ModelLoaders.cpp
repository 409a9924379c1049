// The registry of loaders of formats other than 3DS.
#include "Kelta_ModelLoaders.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The list is built on the first call, so a loader can register even during static initialisation
// of another source file.
std::vector<Kelta_ModelLoader>& Registry() {
  static std::vector<Kelta_ModelLoader> loaders;
  return loaders;
}

}  // namespace

int Kelta_RegisterModelLoader(const Kelta_ModelLoader& loader) {
  if (!loader.name || !loader.Reads || !loader.Create) return 0;
  for (const Kelta_ModelLoader& known : Registry())
    if (std::strcmp(known.name, loader.name) == 0) return 0;
  // Growing the vector may move its elements, so pointers from earlier lookups hold only until the
  // next registration. Only the name's pointer is copied; its text must outlive the registry.
  Registry().push_back(loader);
  return 1;
}

const Kelta_ModelLoader* Kelta_FindModelLoader(const char* fileName) {
  if (!fileName) return nullptr;
  for (const Kelta_ModelLoader& loader : Registry())
    if (loader.Reads(fileName)) return &loader;
  return nullptr;
}

int Kelta_IsModel3DS(const char* fileName) {
  std::FILE* file = fileName ? std::fopen(fileName, "rb") : nullptr;
  if (!file) return 0;
  unsigned char head[2] = {0, 0};
  const std::size_t n = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  // A one-byte file gives n == 1 and so 0.
  return n == 2 && head[0] == 0x4D && head[1] == 0x4D ? 1 : 0;
}
