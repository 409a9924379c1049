// The checks that stand between damaged 3DS files and lib3ds 1.3, and the
// memory reader that hands lib3ds exactly the bytes that were checked.
#include "internal/Lib3dsFileCheck.h"

#include "internal/ByteReader.h"

#include <lib3ds/chunk.h>  // Required for: the chunk ids lib3ds reads
#include <lib3ds/file.h>   // Required for: lib3ds_file_new/read/free
#include <lib3ds/io.h>     // Required for: lib3ds_io_new over memory
#include <lib3ds/mesh.h>   // Required for: Lib3dsMesh, Lib3dsFace

#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kelta {

namespace {

// ---------------------------------------------------------------------------
// What lib3ds reads from each chunk
// ---------------------------------------------------------------------------

constexpr std::size_t kHeaderBytes = 6;   // 16-bit id, 32-bit size
constexpr std::size_t kNameBytes = 64;    // lib3ds keeps names in char[64]
constexpr std::size_t kKfNameBytes = 13;  // the keyframer header's name, char[12+1]
constexpr std::size_t kMorphNameBytes = 11;  // a morph key's target, as lib3ds reads it
constexpr std::uint16_t kFileLevel = 0;   // pseudo parent of the first chunk
// lib3ds stops reading a chunk's children at a child of id 0 and skips the
// rest of the parent: what follows it is never read.
constexpr std::uint16_t kEndOfChildren = 0;

enum class Kind {
  Skipped,        // unknown where it stands: lib3ds skips it whole
  Fixed,          // at least `arg` bytes of data
  Children,       // `arg` bytes of data, then child chunks
  NamedChildren,  // a name, then child chunks (named object)
  TriObject,      // mesh: child chunks, the faces naming points of its point list
  FaceList,       // a 16-bit count, that many faces, then face-group chunks
  Array,          // a 16-bit count, then that many records of `arg` bytes
  MaterialGroup,  // a name, a 16-bit count, that many face numbers
  Smoothing,      // one 32-bit group mask per face of the enclosing face list
  Name,           // one name of at most `arg` bytes, terminator included
  BoxMap,         // six names
  NodeHeader,     // a name, two flag words, the parent's node id
  KeyframeHeader, // revision word, a short name, frame count
  Track,          // keyframe track; keys carry `arg` bytes of data
  MorphTrack,     // keyframe track whose keys carry a name
  Gradient,       // a float, then at most three colours of each kind
  Keyframes,      // child chunks, among them the nodes of the hierarchy
};

struct Rule {
  Kind kind;
  std::uint32_t arg;
};

constexpr Rule kSkipped{Kind::Skipped, 0};

bool IsColourChunk(std::uint16_t id) {
  return id == LIB3DS_COLOR_F || id == LIB3DS_COLOR_24 || id == LIB3DS_LIN_COLOR_F ||
         id == LIB3DS_LIN_COLOR_24;
}

Rule ColourRule(std::uint16_t id) {
  return id == LIB3DS_COLOR_F || id == LIB3DS_LIN_COLOR_F ? Rule{Kind::Fixed, 12} : Rule{Kind::Fixed, 3};
}

bool IsMapChunk(std::uint16_t id) {
  switch (id) {
    case LIB3DS_MAT_TEXMAP: case LIB3DS_MAT_TEXMASK: case LIB3DS_MAT_TEX2MAP:
    case LIB3DS_MAT_TEX2MASK: case LIB3DS_MAT_OPACMAP: case LIB3DS_MAT_OPACMASK:
    case LIB3DS_MAT_BUMPMAP: case LIB3DS_MAT_BUMPMASK: case LIB3DS_MAT_SPECMAP:
    case LIB3DS_MAT_SPECMASK: case LIB3DS_MAT_SHINMAP: case LIB3DS_MAT_SHINMASK:
    case LIB3DS_MAT_SELFIMAP: case LIB3DS_MAT_SELFIMASK: case LIB3DS_MAT_REFLMAP:
    case LIB3DS_MAT_REFLMASK:
      return true;
    default:
      return false;
  }
}

bool IsPercentHolder(std::uint16_t id) {
  switch (id) {
    case LIB3DS_MAT_SHININESS: case LIB3DS_MAT_SHIN2PCT: case LIB3DS_MAT_TRANSPARENCY:
    case LIB3DS_MAT_XPFALL: case LIB3DS_MAT_REFBLUR: case LIB3DS_MAT_SELF_ILPCT:
      return true;
    default:
      return false;
  }
}

bool IsNodeChunk(std::uint16_t id) { return id >= LIB3DS_AMBIENT_NODE_TAG && id <= LIB3DS_SPOTLIGHT_NODE_TAG; }

// The rule for chunk `id` inside chunk `parent`. lib3ds reads a chunk only
// where it expects it and skips it anywhere else, and so does this table.
Rule RuleFor(std::uint16_t parent, std::uint16_t id) {
  switch (parent) {
    case kFileLevel:
      switch (id) {
        case LIB3DS_M3DMAGIC: case LIB3DS_MLIBMAGIC: case LIB3DS_CMAGIC: case LIB3DS_MDATA:
          return {Kind::Children, 0};
      }
      break;
    case LIB3DS_M3DMAGIC: case LIB3DS_MLIBMAGIC: case LIB3DS_CMAGIC:
      switch (id) {
        case LIB3DS_M3D_VERSION: return {Kind::Fixed, 4};
        case LIB3DS_MDATA: case LIB3DS_MAT_ENTRY: return {Kind::Children, 0};
        case LIB3DS_KFDATA: return {Kind::Keyframes, 0};
      }
      break;
    case LIB3DS_MDATA:
      switch (id) {
        case LIB3DS_MESH_VERSION: case LIB3DS_MASTER_SCALE: return {Kind::Fixed, 4};
        case LIB3DS_MAT_ENTRY: case LIB3DS_AMBIENT_LIGHT: case LIB3DS_SOLID_BGND:
        case LIB3DS_DEFAULT_VIEW:
          return {Kind::Children, 0};
        case LIB3DS_BIT_MAP: return {Kind::Name, kNameBytes};
        case LIB3DS_V_GRADIENT: return {Kind::Gradient, 4};
        case LIB3DS_FOG: case LIB3DS_LAYER_FOG: case LIB3DS_DISTANCE_CUE: return {Kind::Children, 16};
        case LIB3DS_VIEWPORT_LAYOUT: return {Kind::Children, 14};
        case LIB3DS_NAMED_OBJECT: return {Kind::NamedChildren, kNameBytes};
      }
      break;
    case LIB3DS_AMBIENT_LIGHT: case LIB3DS_SOLID_BGND: case LIB3DS_V_GRADIENT: case LIB3DS_FOG:
    case LIB3DS_LAYER_FOG:
    case LIB3DS_MAT_AMBIENT: case LIB3DS_MAT_DIFFUSE: case LIB3DS_MAT_SPECULAR:
      if (IsColourChunk(id)) return ColourRule(id);
      break;
    case LIB3DS_DEFAULT_VIEW:
      if (id == LIB3DS_VIEW_CAMERA) return {Kind::Name, kNameBytes};
      break;
    case LIB3DS_MAT_ENTRY:
      if (id == LIB3DS_MAT_NAME) return {Kind::Name, kNameBytes};
      if (id == LIB3DS_MAT_AMBIENT || id == LIB3DS_MAT_DIFFUSE || id == LIB3DS_MAT_SPECULAR ||
          IsPercentHolder(id) || IsMapChunk(id))
        return {Kind::Children, 0};
      break;
    case LIB3DS_NAMED_OBJECT:
      switch (id) {
        case LIB3DS_N_TRI_OBJECT: return {Kind::TriObject, 0};
        case LIB3DS_N_DIRECT_LIGHT: return {Kind::Children, 12};  // position
        case LIB3DS_N_CAMERA: return {Kind::Children, 32};        // position, target, roll, lens
      }
      break;
    case LIB3DS_N_TRI_OBJECT:
      switch (id) {
        case LIB3DS_POINT_ARRAY: return {Kind::Array, 12};
        case LIB3DS_POINT_FLAG_ARRAY: return {Kind::Array, 2};
        case LIB3DS_TEX_VERTS: return {Kind::Array, 8};
        case LIB3DS_FACE_ARRAY: return {Kind::FaceList, 0};
        case LIB3DS_MESH_MATRIX: return {Kind::Fixed, 48};
        case LIB3DS_MESH_COLOR: return {Kind::Fixed, 1};
      }
      break;
    case LIB3DS_FACE_ARRAY:
      switch (id) {
        case LIB3DS_MSH_MAT_GROUP: return {Kind::MaterialGroup, 0};
        case LIB3DS_SMOOTH_GROUP: return {Kind::Smoothing, 0};
        case LIB3DS_MSH_BOXMAP: return {Kind::BoxMap, 0};
      }
      break;
    case LIB3DS_N_DIRECT_LIGHT:
      if (IsColourChunk(id)) return ColourRule(id);
      if (id == LIB3DS_DL_SPOTLIGHT) return {Kind::Children, 20};  // target, hotspot, falloff
      if (id == LIB3DS_DL_EXCLUDE) return {Kind::Name, kNameBytes};
      break;
    case LIB3DS_DL_SPOTLIGHT:
      if (id == LIB3DS_DL_SPOT_PROJECTOR) return {Kind::Name, kNameBytes};
      break;
    case LIB3DS_KFDATA:
      if (id == LIB3DS_KFHDR) return {Kind::KeyframeHeader, 0};
      if (id == LIB3DS_KFSEG) return {Kind::Fixed, 8};
      if (id == LIB3DS_KFCURTIME) return {Kind::Fixed, 4};
      if (IsNodeChunk(id)) return {Kind::Children, 0};
      break;
    default:
      break;
  }
  if (IsPercentHolder(parent) || IsMapChunk(parent)) {
    if (id == LIB3DS_INT_PERCENTAGE) return {Kind::Fixed, 2};
    if (id == LIB3DS_FLOAT_PERCENTAGE) return {Kind::Fixed, 4};
    if (id == LIB3DS_MAT_MAPNAME && IsMapChunk(parent)) return {Kind::Name, kNameBytes};
  }
  if (IsNodeChunk(parent)) {
    switch (id) {
      case LIB3DS_NODE_ID: return {Kind::Fixed, 2};
      case LIB3DS_NODE_HDR: return {Kind::NodeHeader, 0};
      case LIB3DS_PIVOT: return {Kind::Fixed, 12};
      case LIB3DS_INSTANCE_NAME: return {Kind::Name, kNameBytes};
      case LIB3DS_BOUNDBOX: return {Kind::Fixed, 24};
      case LIB3DS_MORPH_SMOOTH: return {Kind::Fixed, 4};
      case LIB3DS_POS_TRACK_TAG: case LIB3DS_SCL_TRACK_TAG: case LIB3DS_COL_TRACK_TAG:
        return {Kind::Track, 12};
      case LIB3DS_ROT_TRACK_TAG: return {Kind::Track, 16};  // angle and axis
      case LIB3DS_FOV_TRACK_TAG: case LIB3DS_ROLL_TRACK_TAG: case LIB3DS_HOT_TRACK_TAG:
      case LIB3DS_FALL_TRACK_TAG:
        return {Kind::Track, 4};
      case LIB3DS_HIDE_TRACK_TAG: return {Kind::Track, 0};
      case LIB3DS_MORPH_TRACK_TAG: return {Kind::MorphTrack, 0};
    }
  }
  return kSkipped;
}

// ---------------------------------------------------------------------------
// The walk
// ---------------------------------------------------------------------------

// What the chunks below a mesh and its face list refer to.
struct Context {
  std::uint32_t points = 0;  // smallest point list of the mesh
  std::uint32_t faces = 0;   // faces of the enclosing face list
};

// Calls visit(id, data) for each child chunk of `body` that lib3ds reads,
// in order: up to the first child of id 0, and quietly up to a malformed
// child (the walk reports that one).
template <typename Visit>
void ForEachReadChild(ByteReader body, Visit visit) {
  while (body.remaining() >= kHeaderBytes) {
    const std::uint16_t id = body.u16();
    const std::uint32_t size = body.u32();
    if (size < kHeaderBytes || size - kHeaderBytes > body.remaining() || id == kEndOfChildren) return;
    visit(id, body.sub(size - kHeaderBytes));
  }
}

// The smallest point count among the point lists of a mesh chunk's body (0
// without one). lib3ds replaces the list at each point chunk and works out
// face normals from it while reading, so every face must fit every list.
std::uint32_t SmallestPointList(ByteReader body) {
  bool any = false;
  std::uint32_t smallest = 0;
  ForEachReadChild(body, [&](std::uint16_t id, ByteReader chunk) {
    if (id != LIB3DS_POINT_ARRAY || chunk.remaining() < 2) return;
    const std::uint32_t count = chunk.u16();
    smallest = any && smallest < count ? smallest : count;
    any = true;
  });
  return smallest;
}

class ChunkWalker {
public:
  ChunkWalker(const unsigned char* data, std::size_t size, std::string* why)
      : data_(data), size_(size), why_(why) {}

  bool WalkFile() {
    ByteReader file(data_, size_);
    if (size_ < kHeaderBytes)
      return Fail(0, "file of %zu bytes, expected at least the %zu-byte chunk header", size_, kHeaderBytes);
    const std::uint16_t id = file.u16();
    const std::uint32_t size = file.u32();
    if (RuleFor(kFileLevel, id).kind == Kind::Skipped)
      return Fail(0, "first chunk 0x%04X, expected a 3DS file chunk (0x4D4D)", id);
    if (size < kHeaderBytes || size > size_)
      return Fail(0, "chunk 0x%04X of %" PRIu32 " bytes in a file of %zu bytes", id, size, size_);
    return WalkChunk(kFileLevel, id, file.sub(size - kHeaderBytes), Context{});
  }

private:
  std::size_t OffsetOf(const ByteReader& r) const { return static_cast<std::size_t>(r.data() - data_) + r.pos(); }

  // Records the first reason, a printf format and its values, and returns
  // false.
  __attribute__((format(printf, 3, 4))) bool Fail(std::size_t at, const char* format, ...) {
    if (why_ && why_->empty()) {
      char text[256];
      va_list args;
      va_start(args, format);
      std::vsnprintf(text, sizeof text, format, args);
      va_end(args);
      char where[48];
      std::snprintf(where, sizeof where, "at byte %zu: ", at);
      *why_ = std::string(where) + text;
    }
    return false;
  }

  // The child chunks filling the rest of `body`, which belongs to `parent`.
  bool WalkChildren(std::uint16_t parent, ByteReader body, const Context& ctx) {
    while (!body.atEnd()) {
      const std::size_t at = OffsetOf(body);
      if (body.remaining() < kHeaderBytes)
        return Fail(at, "%zu bytes left in chunk 0x%04X, expected a 6-byte chunk header", body.remaining(),
                    parent);
      const std::uint16_t id = body.u16();
      const std::uint32_t size = body.u32();
      if (size < kHeaderBytes)
        return Fail(at, "chunk 0x%04X of %" PRIu32 " bytes, smaller than its 6-byte header", id, size);
      if (size - kHeaderBytes > body.remaining())
        return Fail(at, "chunk 0x%04X of %" PRIu32 " bytes runs past its parent 0x%04X (%zu bytes left)", id,
                    size, parent, body.remaining() + kHeaderBytes);
      if (id == kEndOfChildren) return true;
      if (!WalkChunk(parent, id, body.sub(size - kHeaderBytes), ctx)) return false;
    }
    return true;
  }

  // A name of at most `limit` bytes, terminator included, inside `body`.
  bool ReadName(ByteReader& body, std::uint16_t id, std::size_t limit) {
    const std::size_t at = OffsetOf(body);
    const std::size_t before = body.pos();
    body.cstring(limit);
    const std::size_t used = body.pos() - before;
    if (!body.ok()) return Fail(at, "name in chunk 0x%04X not terminated before the chunk ends", id);
    if (used == limit && body.data()[body.pos() - 1] != '\0')
      return Fail(at, "name in chunk 0x%04X longer than %zu bytes", id, limit - 1);
    return true;
  }

  bool Need(ByteReader& body, std::uint16_t id, std::size_t bytes, const char* what) {
    if (body.remaining() >= bytes) {
      body.skip(bytes);
      return true;
    }
    return Fail(OffsetOf(body), "chunk 0x%04X holds %zu bytes, expected %zu for %s", id, body.remaining(), bytes,
                what);
  }

  bool WalkTrack(ByteReader& body, std::uint16_t id, std::uint32_t keyBytes, bool named) {
    if (!Need(body, id, 10, "the track header")) return false;  // flags, two reserved words
    const std::size_t at = OffsetOf(body);
    if (body.remaining() < 4) return Fail(at, "chunk 0x%04X ends before its key count", id);
    const std::uint32_t keys = body.u32();
    for (std::uint32_t k = 0; k < keys; ++k) {
      if (body.remaining() < 6)
        return Fail(OffsetOf(body), "track chunk 0x%04X holds %" PRIu32 " of its %" PRIu32 " keys", id, k, keys);
      body.skip(4);  // frame
      const std::uint16_t flags = body.u16();
      std::size_t bytes = keyBytes;
      for (unsigned bit = 0; bit < 5; ++bit)  // tension, continuity, bias, ease to, ease from
        if (flags & (1u << bit)) bytes += 4;
      if (body.remaining() < bytes)
        return Fail(OffsetOf(body), "track chunk 0x%04X holds %" PRIu32 " of its %" PRIu32 " keys", id, k, keys);
      body.skip(bytes);
      if (named && !ReadName(body, id, kMorphNameBytes)) return false;
    }
    return true;
  }

  // lib3ds links each node below the node whose id its header names and
  // recurses without end when that is the node itself (longer loops of
  // parent ids it breaks up on its own). A node's id is that of its id
  // chunk, else its place among the nodes read; without a header read its
  // parent id is 0. Only what lib3ds reads counts: an id chunk or header
  // after a child of id 0 leaves the defaults. Called on a keyframe chunk
  // whose children have been walked.
  bool CheckNodeParents(ByteReader body) {
    std::uint32_t index = 0;
    bool ok = true;
    ForEachReadChild(body, [&](std::uint16_t id, ByteReader node) {
      if (!ok || !IsNodeChunk(id)) return;
      const std::size_t at = OffsetOf(node) - kHeaderBytes;
      std::uint32_t nodeId = index++;
      std::uint32_t parentId = 0;
      ForEachReadChild(node, [&](std::uint16_t child, ByteReader data) {
        if (child == LIB3DS_NODE_ID) nodeId = data.u16();
        if (child == LIB3DS_NODE_HDR) {
          data.cstring(kNameBytes);
          data.skip(4);  // flags
          parentId = data.u16();
        }
      });
      if (parentId == nodeId) ok = Fail(at, "node %" PRIu32 " names itself as its parent", nodeId);
    });
    return ok;
  }

  bool WalkChunk(std::uint16_t parent, std::uint16_t id, ByteReader body, const Context& ctx) {
    const Rule rule = RuleFor(parent, id);
    switch (rule.kind) {
      case Kind::Skipped:
        return true;
      case Kind::Fixed:
        return Need(body, id, rule.arg, "its data");
      case Kind::Children:
        return Need(body, id, rule.arg, "its data") && WalkChildren(id, body, ctx);
      case Kind::NamedChildren:
        return ReadName(body, id, rule.arg) && WalkChildren(id, body, ctx);
      case Kind::Name:
        return ReadName(body, id, rule.arg);
      case Kind::BoxMap:
        for (int i = 0; i < 6; ++i)
          if (!ReadName(body, id, kNameBytes)) return false;
        return true;
      case Kind::Array: {
        if (body.remaining() < 2) return Fail(OffsetOf(body), "chunk 0x%04X without its count", id);
        const std::uint16_t count = body.u16();
        return Need(body, id, std::size_t{count} * rule.arg, "its records");
      }
      case Kind::TriObject: {
        Context inner = ctx;
        inner.points = SmallestPointList(body);
        return WalkChildren(id, body, inner);
      }
      case Kind::FaceList: {
        if (body.remaining() < 2) return Fail(OffsetOf(body), "face list without its count");
        Context inner = ctx;
        inner.faces = body.u16();
        if (body.remaining() < std::size_t{inner.faces} * 8)
          return Fail(OffsetOf(body), "face list holds %zu bytes, expected %zu for %" PRIu32 " faces",
                      body.remaining(), std::size_t{inner.faces} * 8, inner.faces);
        for (std::uint32_t f = 0; f < inner.faces; ++f) {
          const std::size_t at = OffsetOf(body);
          for (int corner = 0; corner < 3; ++corner) {
            const std::uint16_t vertex = body.u16();
            if (vertex >= ctx.points)
              return Fail(at, "face %" PRIu32 " names vertex %u, the mesh has %" PRIu32 " points", f,
                          unsigned{vertex}, ctx.points);
          }
          body.skip(2);  // edge flags
        }
        return WalkChildren(id, body, inner);
      }
      case Kind::MaterialGroup: {
        if (!ReadName(body, id, kNameBytes)) return false;
        if (body.remaining() < 2) return Fail(OffsetOf(body), "material group without its face count");
        const std::uint16_t count = body.u16();
        if (body.remaining() < std::size_t{count} * 2)
          return Fail(OffsetOf(body), "material group holds %zu bytes, expected %zu for %u face numbers",
                      body.remaining(), std::size_t{count} * 2, unsigned{count});
        for (std::uint16_t i = 0; i < count; ++i) {
          const std::size_t at = OffsetOf(body);
          const std::uint16_t face = body.u16();
          if (face >= ctx.faces)
            return Fail(at, "material group names face %u, the face list has %" PRIu32 " faces", unsigned{face},
                        ctx.faces);
        }
        return true;
      }
      case Kind::Smoothing:
        return Need(body, id, std::size_t{ctx.faces} * 4, "one smoothing mask per face");
      case Kind::NodeHeader:
        return ReadName(body, id, kNameBytes) && Need(body, id, 6, "the node's flags and parent");
      case Kind::KeyframeHeader:
        return Need(body, id, 2, "the revision") && ReadName(body, id, kKfNameBytes) &&
               Need(body, id, 4, "the frame count");
      case Kind::Track:
        return WalkTrack(body, id, rule.arg, false);
      case Kind::MorphTrack:
        return WalkTrack(body, id, 0, true);
      case Kind::Keyframes:
        return WalkChildren(id, body, ctx) && CheckNodeParents(body);
      case Kind::Gradient: {
        if (!Need(body, id, rule.arg, "its data") || !WalkChildren(id, body, ctx)) return false;
        // lib3ds keeps three colours of each kind (top, middle, bottom).
        int plain = 0;
        int linear = 0;
        ForEachReadChild(body, [&](std::uint16_t child, ByteReader) {
          plain += child == LIB3DS_COLOR_F || child == LIB3DS_COLOR_24;
          linear += child == LIB3DS_LIN_COLOR_F || child == LIB3DS_LIN_COLOR_24;
        });
        if (plain > 3 || linear > 3)
          return Fail(OffsetOf(body), "gradient with %d colours and %d linear colours, expected at most 3 each",
                      plain, linear);
        return true;
      }
    }
    return true;
  }

  const unsigned char* data_;
  std::size_t size_;
  std::string* why_;
};

// ---------------------------------------------------------------------------
// lib3ds I/O over bytes in memory
// ---------------------------------------------------------------------------

struct MemoryFile {
  const std::vector<unsigned char>* bytes;
  long pos;
};

Lib3dsBool MemoryError(void*) { return LIB3DS_FALSE; }

long MemorySeek(void* self, long offset, Lib3dsIoSeek origin) {
  auto* f = static_cast<MemoryFile*>(self);
  const long size = static_cast<long>(f->bytes->size());
  const long base = origin == LIB3DS_SEEK_SET ? 0 : origin == LIB3DS_SEEK_CUR ? f->pos : size;
  if (offset < -base) return -1;
  f->pos = base + offset;
  return 0;
}

long MemoryTell(void* self) { return static_cast<MemoryFile*>(self)->pos; }

std::size_t MemoryRead(void* self, void* buffer, std::size_t n) {
  auto* f = static_cast<MemoryFile*>(self);
  const std::size_t size = f->bytes->size();
  const std::size_t pos = static_cast<std::size_t>(f->pos);
  const std::size_t take = pos >= size ? 0 : (n < size - pos ? n : size - pos);
  if (take) std::memcpy(buffer, f->bytes->data() + pos, take);
  f->pos += static_cast<long>(take);
  return take;
}

std::size_t MemoryWrite(void*, const void*, std::size_t) { return 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Public entry points
// ---------------------------------------------------------------------------

bool Check3dsChunkTree(const unsigned char* data, std::size_t size, std::string* why) {
  if (why) why->clear();
  return ChunkWalker(data, size, why).WalkFile();
}

bool Check3dsMeshes(const Lib3dsFile* file, std::string* why) {
  if (why) why->clear();
  for (const Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) {
    if (mesh->texels != 0 && mesh->texels < mesh->points) {
      if (why)
        *why = "mesh '" + std::string(mesh->name) + "': " + std::to_string(mesh->texels) +
               " texture coordinates for " + std::to_string(mesh->points) + " points";
      return false;
    }
    for (Lib3dsDword f = 0; f < mesh->faces; ++f) {
      for (Lib3dsWord vertex : mesh->faceL[f].points) {
        if (vertex >= mesh->points) {
          if (why)
            *why = "mesh '" + std::string(mesh->name) + "': face " + std::to_string(f) + " names vertex " +
                   std::to_string(vertex) + ", the mesh has " + std::to_string(mesh->points) + " points";
          return false;
        }
      }
    }
  }
  return true;
}

Lib3dsFile* Read3dsFile(const std::vector<unsigned char>& bytes, std::string* why) {
  if (!Check3dsChunkTree(bytes.data(), bytes.size(), why)) return nullptr;
  MemoryFile memory{&bytes, 0};
  std::unique_ptr<Lib3dsIo, void (*)(Lib3dsIo*)> io(
      lib3ds_io_new(&memory, MemoryError, MemorySeek, MemoryTell, MemoryRead, MemoryWrite), &lib3ds_io_free);
  std::unique_ptr<Lib3dsFile, void (*)(Lib3dsFile*)> file(lib3ds_file_new(), &lib3ds_file_free);
  if (!io || !file) return nullptr;
  if (!lib3ds_file_read(file.get(), io.get())) {
    if (why) *why = "lib3ds could not read the file";
    return nullptr;
  }
  if (!Check3dsMeshes(file.get(), why)) return nullptr;
  return file.release();
}

}  // namespace kelta
