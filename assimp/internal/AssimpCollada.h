// AssimpCollada: the check of a Collada file's XML that refuses what
// assimp's Collada reader must not see.
#ifndef KELTA_ASSIMP_COLLADA_H
#define KELTA_ASSIMP_COLLADA_H

#include <cstddef>
#include <string>

namespace kelta {

// The reason a Collada file (its text, `size` bytes) is refused, or "" when
// it may be read. assimp's Collada reader recurses into nested elements and
// nodes, and copies a node for each <instance_node> naming it: elements
// nested deeper than kMaxXmlDepth, and node graphs the node graph check
// refuses (AssimpNodes.h), end it with a stack overflow or exhaust memory.
// XML the scan cannot follow is left to assimp, which gives its own reason.
std::string ColladaRefusal(const char* text, std::size_t size);

}  // namespace kelta

#endif
