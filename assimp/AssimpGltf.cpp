// The check of a glTF 2.0 file's JSON: one pass over the text, keeping only
// the few members the check needs (images, textures, the materials' texture
// references and the materials the meshes draw).
#include "internal/AssimpGltf.h"

#include "internal/AssimpLimits.h"
#include "internal/AssimpNodes.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kelta {

namespace {

// Where a value lies: the member name in an object, or the position in an
// array, for each level from the top.
struct Step {
  bool object = false;
  std::string key;
  std::size_t index = 0;
};
using Path = std::vector<Step>;

struct Scalar {
  bool isString = false;
  std::string text;  // the string's characters (escapes decoded), or the literal as written
};

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads the string starting at *p (at its opening quote) into *out; false
// when it does not end. Escapes are decoded to their character when it is
// ASCII and to '?' otherwise: the check looks at ASCII characters only.
bool ReadString(const char** p, const char* end, std::string* out) {
  out->clear();
  const char* q = *p + 1;
  while (q < end && *q != '"') {
    if (*q != '\\') {
      out->push_back(*q++);
      continue;
    }
    if (++q == end) return false;
    const char e = *q++;
    switch (e) {
      case 'b': out->push_back('\b'); break;
      case 'f': out->push_back('\f'); break;
      case 'n': out->push_back('\n'); break;
      case 'r': out->push_back('\r'); break;
      case 't': out->push_back('\t'); break;
      case 'u': {
        if (end - q < 4) return false;
        unsigned code = 0;
        for (int i = 0; i < 4; ++i, ++q) {
          const char h = *q;
          const unsigned digit = h >= '0' && h <= '9' ? unsigned(h - '0')
                                 : h >= 'a' && h <= 'f' ? unsigned(h - 'a' + 10)
                                 : h >= 'A' && h <= 'F' ? unsigned(h - 'A' + 10)
                                                        : 16u;
          if (digit == 16) return false;
          code = code * 16 + digit;
        }
        out->push_back(code < 0x80 ? static_cast<char>(code) : '?');
        break;
      }
      default: out->push_back(e);  // '"', '\\', '/'
    }
  }
  if (q == end) return false;
  *p = q + 1;
  return true;
}

enum class Walk { Json, NotJson, TooDeep };

// Walks the JSON text, calling onScalar(path, scalar) for every string,
// number and literal; NotJson when the text is not JSON as far as the walk
// can tell (it checks the structure, not each literal's grammar), TooDeep
// as soon as it nests deeper than kMaxJsonDepth.
template <typename OnScalar>
Walk WalkJson(const char* p, const char* end, OnScalar onScalar) {
  if (end - p >= 3 && static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
      static_cast<unsigned char>(p[2]) == 0xBF)
    p += 3;
  Path path;
  enum class Expect { Value, Key, AfterValue } expect = Expect::Value;
  Scalar scalar;
  for (;;) {
    while (p < end && IsJsonSpace(*p)) ++p;
    if (expect == Expect::AfterValue && path.empty()) return Walk::Json;
    if (p == end) return Walk::NotJson;
    const char c = *p;
    switch (expect) {
      case Expect::Value:
        if (c == '{' || c == '[') {
          if (path.size() == kMaxJsonDepth) return Walk::TooDeep;
          path.push_back(Step{c == '{', std::string(), 0});
          ++p;
          while (p < end && IsJsonSpace(*p)) ++p;
          if (p < end && *p == (c == '{' ? '}' : ']')) {
            path.pop_back();
            ++p;
            expect = Expect::AfterValue;
          } else {
            expect = c == '{' ? Expect::Key : Expect::Value;
          }
          continue;
        }
        if (c == '"') {
          scalar.isString = true;
          if (!ReadString(&p, end, &scalar.text)) return Walk::NotJson;
        } else {
          const char* start = p;
          while (p < end && !IsJsonSpace(*p) && *p != ',' && *p != '}' && *p != ']') ++p;
          if (p == start) return Walk::NotJson;
          scalar.isString = false;
          scalar.text.assign(start, p);
        }
        onScalar(path, scalar);
        expect = Expect::AfterValue;
        continue;
      case Expect::Key:
        if (c != '"' || !ReadString(&p, end, &path.back().key)) return Walk::NotJson;
        while (p < end && IsJsonSpace(*p)) ++p;
        if (p == end || *p != ':') return Walk::NotJson;
        ++p;
        expect = Expect::Value;
        continue;
      case Expect::AfterValue:
        ++p;
        if (c == ',') {
          if (path.back().object) {
            expect = Expect::Key;
          } else {
            ++path.back().index;
            expect = Expect::Value;
          }
        } else if (c == (path.back().object ? '}' : ']')) {
          path.pop_back();
        } else {
          return Walk::NotJson;
        }
        continue;
    }
  }
}

bool ParseIndex(const Scalar& s, std::uint64_t* value) {
  if (s.isString || s.text.empty() || s.text.size() > 18) return false;
  std::uint64_t v = 0;
  for (char c : s.text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  *value = v;
  return true;
}

bool EndsWith(const std::string& s, const char* tail) {
  const std::string t(tail);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// A member of an element of the top-level array `array`: path "array", i,
// member.
bool IsMemberOf(const Path& path, const char* array) {
  return path.size() == 3 && path[0].object && path[0].key == array && !path[1].object && path[2].object;
}

struct Image {
  bool inBufferView = false, hasUri = false, hasMimeType = false;
  std::string mimeType;
};

struct TextureUse {
  std::uint64_t material = 0, texture = 0;
};

struct Primitive {
  std::size_t mesh = 0, primitive = 0;
  bool indexed = false;
  std::uint64_t mode = 4;  // triangles, glTF's default
};

// A child named by a node: nodes[parent].children[] = child.
struct ChildLink {
  std::uint64_t parent = 0, child = 0;
};

// The member `key` of primitive p of mesh m: path "meshes", m,
// "primitives", p, key.
bool IsPrimitiveMember(const Path& path, const char* key) {
  return path.size() == 5 && path[0].object && path[0].key == "meshes" && !path[1].object && path[2].object &&
         path[2].key == "primitives" && !path[3].object && path[4].object && path[4].key == key;
}

// What the check needs of the file, gathered in one walk.
struct GltfFacts {
  std::vector<Image> images;                  // by position in "images"
  std::vector<std::int64_t> textureSources;   // by position in "textures"; -1 for none
  std::vector<TextureUse> textureUses;        // every materials[m]...xxxTexture.index
  std::vector<std::uint64_t> drawnMaterials;  // every meshes[].primitives[].material
  std::vector<Primitive> primitives;          // those with a mode or indices, in file order
  std::vector<ChildLink> children;            // every nodes[].children[]

  Primitive& PrimitiveAt(const Path& path) {
    if (primitives.empty() || primitives.back().mesh != path[1].index ||
        primitives.back().primitive != path[3].index)
      primitives.push_back(Primitive{path[1].index, path[3].index, false, 4});
    return primitives.back();
  }

  void Take(const Path& path, const Scalar& value) {
    std::uint64_t n = 0;
    if (IsMemberOf(path, "images")) {
      if (images.size() <= path[1].index) images.resize(path[1].index + 1);
      Image& image = images[path[1].index];
      if (path[2].key == "bufferView") image.inBufferView = true;
      if (path[2].key == "uri") image.hasUri = true;
      if (path[2].key == "mimeType" && value.isString) {
        image.hasMimeType = true;
        image.mimeType = value.text;
      }
    } else if (IsMemberOf(path, "textures") && path[2].key == "source" && ParseIndex(value, &n)) {
      if (textureSources.size() <= path[1].index) textureSources.resize(path[1].index + 1, -1);
      textureSources[path[1].index] = static_cast<std::int64_t>(n);
    } else if (path.size() >= 4 && path[0].object && path[0].key == "materials" && !path[1].object &&
               path.back().object && path.back().key == "index" && path[path.size() - 2].object &&
               EndsWith(path[path.size() - 2].key, "Texture") && ParseIndex(value, &n)) {
      textureUses.push_back(TextureUse{path[1].index, n});
    } else if (IsPrimitiveMember(path, "material") && ParseIndex(value, &n)) {
      drawnMaterials.push_back(n);
    } else if (IsPrimitiveMember(path, "mode") && ParseIndex(value, &n)) {
      PrimitiveAt(path).mode = n;
    } else if (IsPrimitiveMember(path, "indices")) {
      PrimitiveAt(path).indexed = true;
    } else if (path.size() == 4 && path[0].object && path[0].key == "nodes" && !path[1].object && path[2].object &&
               path[2].key == "children" && !path[3].object && ParseIndex(value, &n)) {
      children.push_back(ChildLink{path[1].index, n});
    }
  }
};

// assimp's reader takes an embedded picture's file type from the part of
// its media type after the '/'.
bool CrashesAssimp(const Image& image) {
  return image.inBufferView && !image.hasUri && image.hasMimeType && !image.mimeType.empty() &&
         image.mimeType.find('/') == std::string::npos;
}

// The media type as it may stand in a one-line message.
std::string Printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s.substr(0, 40)) out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  return s.size() > 40 ? out + "..." : out;
}

// assimp's glTF2 reader copies a node for every parent that lists it, so a
// node listed twice doubles everything below it (22 such levels reach
// millions of nodes); and it recurses down the children, so a long chain
// overflows its stack. Each node may have one parent, and the hierarchy
// must pass the node graph check.
std::string NodeRefusal(const std::vector<ChildLink>& links) {
  // The nodes named, numbered densely in order of their glTF number.
  std::vector<std::uint64_t> ids;
  ids.reserve(2 * links.size());
  for (const ChildLink& l : links) {
    ids.push_back(l.parent);
    ids.push_back(l.child);
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  auto dense = [&ids](std::uint64_t id) {
    return static_cast<std::size_t>(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin());
  };
  NodeGraph graph;
  graph.below.resize(ids.size());
  graph.hasParent.resize(ids.size(), false);
  std::vector<std::uint64_t> parentOf(ids.size(), 0);
  for (const ChildLink& l : links) {
    const std::size_t child = dense(l.child);
    if (graph.hasParent[child]) {
      const std::uint64_t first = parentOf[child];
      return first == l.parent ? "node " + std::to_string(l.child) + " is listed twice among the children of node " +
                                     std::to_string(l.parent)
                               : "node " + std::to_string(l.child) + " is a child of both node " +
                                     std::to_string(first) + " and node " + std::to_string(l.parent);
    }
    graph.hasParent[child] = true;
    parentOf[child] = l.parent;
    graph.below[dense(l.parent)].push_back(child);
  }
  for (std::uint64_t id : ids) graph.names.push_back("node " + std::to_string(id));
  return NodeGraphRefusal(graph);
}

// assimp 5.2's glTF2 reader reads past the indices of an indexed line loop
// (mode 2) when they are damaged; lines are left out of the model anyway.
std::string PrimitiveRefusal(const std::vector<Primitive>& primitives) {
  for (const Primitive& p : primitives)
    if (p.mode == 2 && p.indexed)
      return "primitive " + std::to_string(p.primitive) + " of mesh " + std::to_string(p.mesh) +
             " is a line loop drawn by indices, which assimp 5.2 reads out of bounds";
  return std::string();
}

}  // namespace

std::string GltfJsonRefusal(const char* json, std::size_t size) {
  GltfFacts facts;
  const Walk walk =
      WalkJson(json, json + size, [&facts](const Path& path, const Scalar& value) { facts.Take(path, value); });
  if (walk == Walk::TooDeep) return "its JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
  if (walk == Walk::NotJson) return std::string();
  std::string reason = NodeRefusal(facts.children);
  if (reason.empty()) reason = PrimitiveRefusal(facts.primitives);
  if (!reason.empty()) return reason;
  std::sort(facts.drawnMaterials.begin(), facts.drawnMaterials.end());
  for (const TextureUse& use : facts.textureUses) {
    if (use.texture >= facts.textureSources.size()) continue;
    const std::int64_t source = facts.textureSources[use.texture];
    if (source < 0 || static_cast<std::uint64_t>(source) >= facts.images.size()) continue;
    const Image& image = facts.images[static_cast<std::size_t>(source)];
    if (!CrashesAssimp(image) ||
        !std::binary_search(facts.drawnMaterials.begin(), facts.drawnMaterials.end(), use.material))
      continue;
    return "image " + std::to_string(source) + " (the picture of texture " + std::to_string(use.texture) +
           " of material " + std::to_string(use.material) + ") has the media type \"" + Printable(image.mimeType) +
           "\"; expected a type/subtype such as \"image/png\"";
  }
  return std::string();
}

}  // namespace kelta
