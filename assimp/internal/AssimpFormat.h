// AssimpFormat: which model format a file holds, judged from its first
// bytes, its size and (for OBJ alone, which has no signature) its name; and
// the cheap checks that refuse files assimp must not see.
#ifndef KELTA_ASSIMP_FORMAT_H
#define KELTA_ASSIMP_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelta {

enum class ModelFormat { Unknown, ThreeDS, Obj, Stl, Ply, Off, Gltf, Glb, Collada };

// How many bytes of a file's start the judgement looks at.
constexpr std::size_t kFormatHeadBytes = 65536;

// The format of a file whose first bytes are head[0, headSize) (at most
// kFormatHeadBytes of them), whose whole size is fileSize and whose name is
// fileName.
ModelFormat JudgeFormat(const unsigned char* head, std::size_t headSize, std::uint64_t fileSize,
                        const std::string& fileName);

// True for the formats the assimp loader hands to assimp.
bool IsReadByAssimp(ModelFormat format);

// The format's name in messages ("glTF 2.0").
const char* FormatName(ModelFormat format);

// The usual extension of the format, without the dot ("gltf"); "" for none.
const char* FormatExtension(ModelFormat format);

// The allow-list in words, for messages: "OBJ, STL, PLY, OFF, glTF 2.0 and
// Collada".
const char* ReadFormats();

// The reason a file of an allowed format is refused before assimp reads
// it, or "" when it may be read: a cheap check of what its header announces
// against what the file can hold.
std::string RefusalBeforeReading(ModelFormat format, const unsigned char* head, std::size_t headSize,
                                 std::uint64_t fileSize);

// True for the formats whose whole file DataRefusal looks at.
bool HasDataCheck(ModelFormat format);

// The reason a file's data is refused, or "" when it may be read; `bytes`
// is the whole file, whose header RefusalBeforeReading accepted. PLY: its
// records are walked, since assimp's PLY reader crashes on a face of no
// vertices and on vertex numbers outside the vertex element, and reads past
// the data of a file that ends inside a record. glTF 2.0 (text or binary):
// its JSON is checked by GltfJsonRefusal (AssimpGltf.h).
std::string DataRefusal(ModelFormat format, const unsigned char* bytes, std::size_t size);

}  // namespace kelta

#endif
