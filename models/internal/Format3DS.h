// Format3DS: the one test of whether a file is a 3DS model, which the
// loader registry (Kelta_IsModel3DS), the assimp loader's format judgement
// and the programs all ask, so that every one of them sends the same files
// to the toolkit's own 3DS readers.
#ifndef KELTA_FORMAT_3DS_H
#define KELTA_FORMAT_3DS_H

#include <cstddef>

namespace kelta {

// How many of a file's first bytes Is3dsHead looks at.
constexpr std::size_t k3dsHeadBytes = 2;

// True when the bytes begin with the 3DS main chunk's id, 0x4D4D stored
// little-endian. The id alone decides, whatever the file's name and size:
// a file cut short after it is a damaged 3DS file, which the 3DS readers
// refuse with their own message.
inline bool Is3dsHead(const unsigned char* head, std::size_t size) {
  return size >= k3dsHeadBytes && head[0] == 0x4D && head[1] == 0x4D;
}

}  // namespace kelta

#endif
