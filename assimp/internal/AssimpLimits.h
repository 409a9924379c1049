// AssimpLimits: the bounds the checks before assimp and the model building
// after it share. assimp reads nested structures by recursion, so a file
// that nests deeper than these ends the process with a stack overflow; and
// a hierarchy that names a node twice is expanded by copying.
#ifndef KELTA_ASSIMP_LIMITS_H
#define KELTA_ASSIMP_LIMITS_H

#include <cstddef>

namespace kelta {

// Nodes a model's hierarchy may have once every instance is expanded.
constexpr std::size_t kMaxNodes = 1u << 20;

// Levels of nodes below one another (counting instanced ones): real scenes
// and skeletons stay well below, and assimp's recursion over them fits a
// thread's stack.
constexpr std::size_t kMaxNodeDepth = 256;

// Levels of JSON arrays and objects in a glTF file: the format's own
// structure, extensions included, needs at most ten. assimp 5.2 copies an
// extras object once per level above each member, so its cost doubles with
// every level (26 levels: 4 s); 16 keeps extras a few levels deep cheap.
constexpr std::size_t kMaxJsonDepth = 16;

// Levels of XML elements in a Collada file: its nodes and a dozen levels of
// structure around and inside them.
constexpr std::size_t kMaxXmlDepth = kMaxNodeDepth + 64;

}  // namespace kelta

#endif
