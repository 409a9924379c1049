// Named resources: a registry of byte blocks that generated code (see
// cmake/KeltaResources.cmake) fills before main runs.
#include "KeltaPlatform.h"

#include <cctype>
#include <map>
#include <string>
#include <utility>

namespace {

std::string Folded(const char* s) {
  std::string out = s ? s : "";
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct Block {
  const unsigned char* data;
  std::size_t size;
};

// Constructed on first use, so registrations from static initialisers of
// other translation units always find it ready.
std::map<std::pair<std::string, std::string>, Block>& Registry() {
  static std::map<std::pair<std::string, std::string>, Block> registry;
  return registry;
}

}  // namespace

void Kelta_RegisterResource(const char* type, const char* name, const unsigned char* data,
                            std::size_t size) {
  Registry()[{Folded(type), Folded(name)}] = Block{data, size};
}

bool Kelta_FindResource(const char* type, const char* name, const unsigned char** data,
                        std::size_t* size) {
  if (!type || !name) return false;
  const auto& registry = Registry();
  const auto it = registry.find({Folded(type), Folded(name)});
  if (it == registry.end()) return false;
  *data = it->second.data;
  *size = it->second.size;
  return true;
}
