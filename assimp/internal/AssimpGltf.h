// AssimpGltf: the check of a glTF 2.0 file's JSON that refuses what
// assimp's glTF2 reader must not see.
#ifndef KELTA_ASSIMP_GLTF_H
#define KELTA_ASSIMP_GLTF_H

#include <cstddef>
#include <string>

namespace kelta {

// The reason a glTF 2.0 file (its JSON text, or a GLB's JSON chunk: `json`
// of `size` bytes) is refused, or "" when it may be read. assimp 5.2's
// glTF2 reader crashes (in strcmp) when a material drawn by a mesh
// has a texture whose picture lies in a buffer view (no uri) and names a
// media type holding no '/' ("png" for "image/png"). JSON it cannot follow
// is left to assimp, which gives its own reason.
std::string GltfJsonRefusal(const char* json, std::size_t size);

}  // namespace kelta

#endif
