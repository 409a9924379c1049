// The registry of loaders of formats other than 3DS.
#include "Kelta_ModelLoaders.h"

#include "internal/FileRead.h"
#include "internal/Format3DS.h"

#include <cstring>
#include <vector>

namespace {

std::vector<Kelta_ModelLoader>& Registry() {
  // Built on the first call, so a loader can register even from another file's static initialiser.
  static std::vector<Kelta_ModelLoader> loaders;
  return loaders;
}

}  // namespace

int Kelta_RegisterModelLoader(const Kelta_ModelLoader& loader) {
  // Refusing nulls here lets the name comparison below and the lookup use these fields unchecked.
  if (!loader.name || !loader.Reads || !loader.Create) return 0;
  for (const Kelta_ModelLoader& known : Registry())
    if (std::strcmp(known.name, loader.name) == 0) return 0;
  // Copies the struct but not the text of its name, which must outlive the registry. Growth may
  // move the elements, so pointers from earlier lookups can dangle.
  Registry().push_back(loader);
  return 1;
}

const Kelta_ModelLoader* Kelta_FindModelLoader(const char* fileName) {
  if (!fileName) return nullptr;
  // Registration order decides when several loaders would take the file.
  for (const Kelta_ModelLoader& loader : Registry())
    if (loader.Reads(fileName)) return &loader;
  return nullptr;
}

namespace {
bool gOutsideTexturesAllowed = false;
}  // namespace

void Kelta_AllowOutsideTextures(int allow) { gOutsideTexturesAllowed = allow != 0; }

int Kelta_OutsideTexturesAllowed() { return gOutsideTexturesAllowed ? 1 : 0; }

int Kelta_IsModel3DS(const char* fileName) {
  std::vector<unsigned char> head;
  // The head is examined only if the read succeeded.
  return kelta::ReadFileHead(fileName, kelta::k3dsHeadBytes, &head, nullptr) &&
                 kelta::Is3dsHead(head.data(), head.size())
             ? 1
             : 0;
}
