// Hostile model files, written in code: small files of the formats the
// assimp loader reads that crash, hang or exhaust the memory of assimp (or
// of a careless check before it), each with the reason the loader refuses
// it with. The tests read them; the fuzzing seeds include them.
#ifndef KELTA_HOSTILE_MODELS_H
#define KELTA_HOSTILE_MODELS_H

#include <string>
#include <vector>

namespace kelta_test {

struct HostileModel {
  const char* kind;    // what it does to an unguarded reader
  std::string name;    // file name, its extension that of its format
  std::vector<unsigned char> bytes;
  std::string reason;  // after "Assimp Loader: FILE: "
};

// Every hostile file at the size a report found it (a few hundred bytes to
// a few hundred KB).
std::vector<HostileModel> HostileModels();

}  // namespace kelta_test

#endif
