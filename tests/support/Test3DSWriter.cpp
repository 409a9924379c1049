// Test3DSWriter: chunk building, the model writer and the damage tools.
#include "Test3DSWriter.h"

#include <algorithm>
#include <cstring>

namespace kelta_test {

Chunk3DS& Chunk3DS::U8(std::uint8_t v) {
  body_.push_back(v);
  return *this;
}

Chunk3DS& Chunk3DS::U16(std::uint16_t v) {
  body_.push_back(static_cast<unsigned char>(v & 0xFF));
  body_.push_back(static_cast<unsigned char>(v >> 8));
  return *this;
}

// Lowest byte first, as in U16: 0x01020304 becomes 04 03 02 01.
Chunk3DS& Chunk3DS::U32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) body_.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
  return *this;
}

// The float's bit pattern goes through U32 to get the same byte order: 1.0f is 0x3F800000, written
// 00 00 80 3F.
Chunk3DS& Chunk3DS::F32(float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return U32(u);
}

Chunk3DS& Chunk3DS::Str(const std::string& s) {
  body_.insert(body_.end(), s.begin(), s.end());
  body_.push_back(0);
  return *this;
}

Chunk3DS& Chunk3DS::Raw(const std::vector<unsigned char>& bytes) {
  body_.insert(body_.end(), bytes.begin(), bytes.end());
  return *this;
}

// The child is built and copied here, so it must be complete: what is added to it later doesn't
// reach this chunk.
Chunk3DS& Chunk3DS::Add(const Chunk3DS& child) { return Raw(child.Build()); }

// A scratch chunk serves as the byte writer for the header. The length counts the header's own 6
// bytes as well as the body: 0x0002 with one U32 has a 4-byte body and length 10. Nothing in the
// chunk changes, so it can be built repeatedly.
std::vector<unsigned char> Chunk3DS::Build() const {
  Chunk3DS header(id_);
  header.U16(id_).U32(static_cast<std::uint32_t>(body_.size() + 6));
  std::vector<unsigned char> out = header.body_;
  out.insert(out.end(), body_.begin(), body_.end());
  return out;
}

namespace {

Chunk3DS MaterialChunk(const Test3DSMaterial& m) {
  Chunk3DS chunk(0xAFFF);
  chunk.Add(Chunk3DS(0xA000).Str(m.name));
  // A colour whose size is neither 0 nor 3 still opens the 0xA020 chunk but writes no value, which
  // gives a material with an empty diffuse chunk.
  if (!m.color24.empty() || !m.colorF.empty()) {
    Chunk3DS diffuse(0xA020);
    if (m.color24.size() == 3) diffuse.Add(Chunk3DS(0x0011).U8(m.color24[0]).U8(m.color24[1]).U8(m.color24[2]));
    if (m.colorF.size() == 3) diffuse.Add(Chunk3DS(0x0010).F32(m.colorF[0]).F32(m.colorF[1]).F32(m.colorF[2]));
    chunk.Add(diffuse);
  }
  // With both maps given, this 0xA300 precedes the one in 0xA200, so Find3DSChunk numbers it
  // first.
  if (!m.specularMap.empty()) chunk.Add(Chunk3DS(0xA030).Add(Chunk3DS(0xA300).Str(m.specularMap)));
  if (!m.map.empty()) chunk.Add(Chunk3DS(0xA200).Add(Chunk3DS(0xA300).Str(m.map)));
  return chunk;
}

Chunk3DS ObjectChunk(const Test3DSObject& o) {
  Chunk3DS chunk(0x4000);
  chunk.Str(o.name);
  if (!o.mesh) return chunk.Add(Chunk3DS(0x4600).F32(0).F32(0).F32(10));  // a light
  Chunk3DS vertices(0x4110);
  // The count field has 16 bits, so an object can describe at most 65535 vertices; the same limit
  // holds for faces and texture coordinates.
  vertices.U16(static_cast<std::uint16_t>(o.vertices.size() / 3));
  for (float v : o.vertices) vertices.F32(v);
  Chunk3DS faces(0x4120);
  faces.U16(static_cast<std::uint16_t>(o.faces.size() / 3));
  // Four 16-bit words make 8 bytes per face, the stride FindIn uses to step over this list.
  for (std::size_t i = 0; i + 2 < o.faces.size(); i += 3) faces.U16(o.faces[i]).U16(o.faces[i + 1]).U16(o.faces[i + 2]).U16(0);
  // Groups are sub-chunks of 0x4120 and must follow its face list.
  for (const Test3DSGroup& g : o.groups) {
    Chunk3DS group(0x4130);
    group.Str(g.material).U16(static_cast<std::uint16_t>(g.faces.size()));
    for (std::uint16_t f : g.faces) group.U16(f);
    faces.Add(group);
  }
  Chunk3DS mesh(0x4100);
  if (o.facesBeforeVertices) mesh.Add(faces);
  mesh.Add(vertices);
  if (!o.texCoords.empty() || o.writeTexCoords) {
    Chunk3DS tex(0x4140);
    tex.U16(static_cast<std::uint16_t>(o.texCoords.size() / 2));
    for (float t : o.texCoords) tex.F32(t);
    mesh.Add(tex);
  }
  if (!o.facesBeforeVertices) mesh.Add(faces);
  return chunk.Add(mesh);
}

// Walks [begin, end) for Find3DSChunk; true once the chunk is found.
bool FindIn(const std::vector<unsigned char>& b, std::size_t begin, std::size_t end,
            std::uint16_t id, int* nth, std::size_t* found) {
  // Parents are tested before their children, and `nth` is shared through the recursion, so
  // matches are counted in file order across all levels.
  std::size_t pos = begin;
  while (pos + 6 <= end) {
    const std::uint16_t cid = static_cast<std::uint16_t>(b[pos] | (b[pos + 1] << 8));
    std::uint32_t len = 0;
    for (int i = 0; i < 4; ++i) len |= static_cast<std::uint32_t>(b[pos + 2 + i]) << (8 * i);
    // A length below 6 could keep the walk from advancing, and one past `end` would lead it out of
    // the range; either ends the search at this level.
    if (len < 6 || pos + len > end) return false;
    // The countdown runs only on a matching id: with nth = 1 the first match lowers it to 0 and
    // the second is taken.
    if (cid == id && (*nth)-- == 0) {
      *found = pos;
      return true;
    }
    std::size_t data = pos + 6;
    bool container = false;
    switch (cid) {
      case 0x4D4D: case 0x3D3D: case 0xAFFF: case 0xA020: case 0xA200: case 0xA030: case 0x4100:
        container = true;
        break;
      case 0x4000:
        while (data < pos + len && b[data] != 0) ++data;
        // Steps over the terminating zero. If the name has none, `data` ends up past the chunk and
        // the check before the recursion rejects it.
        ++data;
        container = true;
        break;
      case 0x4120:
        // Two faces, for instance, put the sub-chunks 2 + 8 * 2 = 18 bytes into the data.
        if (data + 2 <= pos + len) data += 2 + 8 * static_cast<std::size_t>(b[data] | (b[data + 1] << 8));
        container = true;
        break;
      default:
        break;
    }
    // A failed search inside a child doesn't end this one; the walk goes on with the next sibling.
    if (container && data <= pos + len && FindIn(b, data, pos + len, id, nth, found)) return true;
    pos += len;
  }
  return false;
}

}  // namespace

std::vector<unsigned char> Write3DS(const Test3DSModel& model) {
  Chunk3DS edit(0x3D3D);
  edit.Add(Chunk3DS(0x3D3E).U32(3));  // mesh version, as modelling programs write it
  for (const Test3DSMaterial& m : model.materials) edit.Add(MaterialChunk(m));
  for (const Test3DSObject& o : model.objects) edit.Add(ObjectChunk(o));
  Chunk3DS main(0x4D4D);
  main.Add(Chunk3DS(0x0002).U32(3));  // file version
  main.Add(edit);
  return main.Build();
}

Test3DSObject SceneQuad(const std::string& name, float x0, float y0, float x1, float y1,
                        const std::string& material, float z) {
  Test3DSObject o;
  o.name = name;
  // Scene (X, Y, Z) is file (X, -Z, Y).
  o.vertices = {x0, -z, y0, x1, -z, y0, x1, -z, y1, x0, -z, y1};
  o.texCoords = {0, 0, 1, 0, 1, 1, 0, 1};
  // Both triangles share the diagonal from corner 0 to corner 2 and keep the corners'
  // counter-clockwise order.
  o.faces = {0, 1, 2, 0, 2, 3};
  if (!material.empty()) o.groups.push_back({material, {0, 1}});
  return o;
}

// `nth` is a local copy that FindIn counts down; `found` keeps npos unless a match is reached.
std::size_t Find3DSChunk(const std::vector<unsigned char>& bytes, std::uint16_t id, int nth) {
  std::size_t found = std::string::npos;
  FindIn(bytes, 0, bytes.size(), id, &nth, &found);
  return found;
}

// A count beyond the end is cut to the size, giving a full copy.
std::vector<unsigned char> Prefix(const std::vector<unsigned char>& bytes, std::size_t n) {
  return std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size())));
}

// The vector is taken by value, so the caller's bytes stay intact, and at() throws when the
// position is out of range. A chunk's length field lies 2 bytes after the offset from
// Find3DSChunk; test for npos before adding, since npos + 2 wraps round to 1.
std::vector<unsigned char> PatchU16(std::vector<unsigned char> bytes, std::size_t at, std::uint16_t v) {
  bytes.at(at) = static_cast<unsigned char>(v & 0xFF);
  bytes.at(at + 1) = static_cast<unsigned char>(v >> 8);
  return bytes;
}

std::vector<unsigned char> PatchU32(std::vector<unsigned char> bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.at(at + static_cast<std::size_t>(i)) = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
  return bytes;
}

}  // namespace kelta_test
