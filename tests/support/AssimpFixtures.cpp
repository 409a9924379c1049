// The writers of the assimp loader's fixture files.
#include "AssimpFixtures.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <jpeglib.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace kelta_test {

namespace {

// The square lies in the plane z = 0 with side 2, its corners counter-clockwise when seen from +z.
// kUv runs parallel to it, entry for entry, with v up, and the writers below rely on that pairing.
const float kCorners[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
const float kUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
// Two triangles that share the diagonal from corner 0 to corner 2, both wound like the square
// itself.
const unsigned kIndices[6] = {0, 1, 2, 0, 2, 3};

// Copies the bit pattern with memcpy, since reading a float through an integer pointer would be
// undefined behaviour. PutU32 alone settles the byte order.
void PutFloat(Bytes* out, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  PutU32(out, bits);
}

// Turns each group of three bytes into four digits of six bits. A short last group counts its
// absent bytes as zero and pads with '=': the single byte 77 gives the digits 19 and 16, so
// "TQ==". No bytes give an empty string.
std::string Base64(const Bytes& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t n = (bytes[i] << 16) | ((i + 1 < bytes.size() ? bytes[i + 1] : 0) << 8) |
                            (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += digits[(n >> 18) & 63];
    out += digits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return out;
}

// The square's glTF buffer: positions (48 bytes), texture coordinates in
// glTF's convention, v down (32), 16-bit indices (12).
Bytes SquareBuffer() {
  // The order of the three blocks is fixed by the byte offsets 0, 48 and 80 in kSquareAccessors.
  // Reordering or resizing a block here means changing those views too.
  Bytes b;
  for (const auto& c : kCorners)
    for (float v : c) PutFloat(&b, v);
  for (const auto& uv : kUv) {
    PutFloat(&b, uv[0]);
    // Flips v from kUv's upward direction: corner 0 with (0, 0) is written as (0, 1), the bottom
    // of the picture in glTF.
    PutFloat(&b, 1 - uv[1]);
  }
  for (unsigned i : kIndices) PutU16(&b, static_cast<std::uint16_t>(i));
  return b;
}

// The square's accessors and buffer views over buffer 0 (92 bytes).
const char* kSquareAccessors = R"(
  "bufferViews": [
    {"buffer": 0, "byteOffset": 0, "byteLength": 48},
    {"buffer": 0, "byteOffset": 48, "byteLength": 32},
    {"buffer": 0, "byteOffset": 80, "byteLength": 12})";
// Component type 5126 is a 32-bit float and 5123 an unsigned 16-bit integer, which must match what
// SquareBuffer writes. The min and max are the bounds of kCorners and have to follow any change
// there. The text ends in a comma because kSquareAccessors comes after it, and that one leaves its
// array open for a further view.
const char* kSquareAccessorList = R"(
  "accessors": [
    {"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3", "min": [-1, -1, 0], "max": [1, 1, 0]},
    {"bufferView": 1, "componentType": 5126, "count": 4, "type": "VEC2"},
    {"bufferView": 2, "componentType": 5123, "count": 6, "type": "SCALAR"}],)";

// The glTF document of the textured square; `imageSource` is the image's
// "uri" or "bufferView" member, `buffer` the buffer's members.
std::string TexturedGltf(const std::string& imageSource, const std::string& buffer, bool imageView) {
  std::ostringstream j;
  j << R"({
  "asset": {"version": "2.0"},
  "scene": 0,
  "scenes": [{"nodes": [0]}],
  "nodes": [{"mesh": 0}],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "indices": 2, "material": 0}]}],
  "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
  "textures": [{"source": 0}],
  "images": [{)" << imageSource << R"(}],)" << kSquareAccessorList << kSquareAccessors;
  // With imageView set, `buffer` is the image's byte length as decimal text, and view 3 covers the
  // bytes straight after the square's 92. Without it `buffer` is not used.
  if (imageView) j << ",\n    {\"buffer\": 0, \"byteOffset\": 92, \"byteLength\": " << buffer << "}";
  // Closes the views but not the document: the caller has to append the "buffers" member and the
  // final brace.
  j << "],\n";
  return j.str();
}

// The Collada square: drawn in the diffuse colour (0.2, 0.6, 1) when `image`
// is empty, else with that picture file as its diffuse texture, through
// texture coordinates of its own.
std::string ColladaDocument(const std::string& image) {
  // This one flag governs the image library, the sampler, the second source, the TEXCOORD input
  // and the vertex input binding. They refer to each other by id, so they must appear or vanish
  // together.
  const bool textured = !image.empty();
  std::ostringstream o;
  o << R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit meter="1"/><up_axis>Y_UP</up_axis></asset>
)";
  if (textured)
    o << "  <library_images><image id=\"picture\"><init_from>" << image << "</init_from></image></library_images>\n";
  // The texture is reached by a chain of names: the diffuse texture names the sampler, the sampler
  // names the surface, and the surface names the image with the id "picture".
  o << R"(  <library_effects><effect id="blue-fx"><profile_COMMON>)";
  if (textured)
    o << R"(
    <newparam sid="surface"><surface type="2D"><init_from>picture</init_from></surface></newparam>
    <newparam sid="sampler"><sampler2D><source>surface</source></sampler2D></newparam>)";
  o << R"(<technique sid="common"><lambert>
    <diffuse>)" << (textured ? R"(<texture texture="sampler" texcoord="UV0"/>)" : "<color>0.2 0.6 1 1</color>")
    << R"(</diffuse></lambert></technique></profile_COMMON></effect></library_effects>
  <library_materials><material id="blue" name="blue"><instance_effect url="#blue-fx"/></material></library_materials>
  <library_geometries><geometry id="square"><mesh>
    <source id="square-pos"><float_array id="square-pos-array" count="12">)";
  // Writes 4 times 3 numbers, which the array's count of 12 and the accessor's count of 4 with
  // stride 3 must equal.
  for (const auto& c : kCorners) o << c[0] << " " << c[1] << " " << c[2] << " ";
  o << R"(</float_array>
      <technique_common><accessor source="#square-pos-array" count="4" stride="3">
        <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
      </accessor></technique_common></source>)";
  if (textured) {
    o << R"(
    <source id="square-uv"><float_array id="square-uv-array" count="8">)";
    // Here v is written as it stands, since Collada counts it upwards, unlike the glTF buffer
    // above.
    for (const auto& uv : kUv) o << uv[0] << " " << uv[1] << " ";
    o << R"(</float_array>
      <technique_common><accessor source="#square-uv-array" count="4" stride="2">
        <param name="S" type="float"/><param name="T" type="float"/>
      </accessor></technique_common></source>)";
  }
  // The triangles carry only the symbol "paint"; the instance_material further down ties that
  // symbol to the material "blue".
  o << R"(
    <vertices id="square-vtx"><input semantic="POSITION" source="#square-pos"/></vertices>
    <triangles material="paint" count="2"><input semantic="VERTEX" source="#square-vtx" offset="0"/>)";
  // Offset 0 is shared with the VERTEX input, so one index picks both the position and the texture
  // coordinate. The index list below therefore stays the same with and without a texture.
  if (textured) o << R"(<input semantic="TEXCOORD" source="#square-uv" offset="0" set="0"/>)";
  o << R"(
      <p>0 1 2 0 2 3</p></triangles>
  </mesh></geometry></library_geometries>
  <library_visual_scenes><visual_scene id="scene"><node id="square-node">
    <instance_geometry url="#square"><bind_material><technique_common>
      <instance_material symbol="paint" target="#blue">)";
  // Ties the name UV0, which the effect's texture asks for, to the mesh's TEXCOORD set 0.
  if (textured) o << R"(<bind_vertex_input semantic="UV0" input_semantic="TEXCOORD" input_set="0"/>)";
  o << R"(</instance_material></technique_common></bind_material></instance_geometry>
  </node></visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)";
  return o.str();
}

}  // namespace

// Expands the indexed square into separate triangles with nine floats each, corner c starting at
// element 3 * c. For t = 1 and c = 1, kIndices[4] is 2, so elements 3 to 5 become (1, 1, 0). The
// normal is not assigned here.
std::vector<Triangle> SquareTriangles() {
  std::vector<Triangle> out;
  for (int t = 0; t < 2; ++t) {
    Triangle tri;
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) tri.corners[3 * c + k] = kCorners[kIndices[3 * t + c]][k];
    out.push_back(tri);
  }
  return out;
}

// An empty `mtllib` leaves out the library line, while the face still asks for the material
// "paint".
std::string ObjSquare(const std::string& mtllib) {
  std::ostringstream o;
  if (!mtllib.empty()) o << "mtllib " << mtllib << "\n";
  for (const auto& c : kCorners) o << "v " << c[0] << " " << c[1] << " " << c[2] << "\n";
  for (const auto& uv : kUv) o << "vt " << uv[0] << " " << uv[1] << "\n";
  // One face of four corners, so the reader has to split it if it wants triangles. OBJ counts from
  // 1, and each pair is position/texture coordinate.
  o << "usemtl paint\nf 1/1 2/2 3/3 4/4\n";
  return o.str();
}

std::string MtlPaint(const std::string& kd, const std::string& map) {
  std::string s = "newmtl paint\nKd " + kd + "\n";
  if (!map.empty()) s += "map_Kd " + map + "\n";
  return s;
}

// Numbers go out with the stream's default six significant digits, so a coordinate such as
// 0.123456789 is written as 0.123457. StlBinary keeps the exact floats.
std::string StlAscii(const std::vector<Triangle>& triangles) {
  std::ostringstream o;
  o << "solid square\n";
  for (const Triangle& t : triangles) {
    o << " facet normal " << t.normal[0] << " " << t.normal[1] << " " << t.normal[2] << "\n  outer loop\n";
    for (int c = 0; c < 3; ++c)
      o << "   vertex " << t.corners[3 * c] << " " << t.corners[3 * c + 1] << " " << t.corners[3 * c + 2] << "\n";
    o << "  endloop\n endfacet\n";
  }
  o << "endsolid square\n";
  return o.str();
}

Bytes StlBinary(const std::vector<Triangle>& triangles) {
  // The 80-byte header is filled with blanks because a file that begins with "solid" can be taken
  // for the ASCII form.
  Bytes b(80, ' ');
  PutU32(&b, static_cast<std::uint32_t>(triangles.size()));
  // Each record takes 50 bytes: 12 for the normal, 36 for the corners and 2 for the attribute
  // count. Two triangles thus make a file of 80 + 4 + 100 = 184 bytes.
  for (const Triangle& t : triangles) {
    for (float n : t.normal) PutFloat(&b, n);
    for (float v : t.corners) PutFloat(&b, v);
    // The attribute byte count, zero as no extra data follows. Without it each later record would
    // be read two bytes off.
    PutU16(&b, 0);
  }
  return b;
}

std::string PlyAsciiSquare() {
  std::ostringstream o;
  o << "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
       "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
  for (const auto& c : kCorners) o << c[0] << " " << c[1] << " " << c[2] << "\n";
  // The leading 4 is the length of the index list, which the header declares as the uchar before
  // the int indices.
  o << "4 0 1 2 3\n";
  return o.str();
}

// The body follows the header's last newline with no padding and in the declared order: 48 bytes
// of vertices, then 1 + 16 bytes for the face.
Bytes PlyBinarySquare() {
  const std::string header =
      "ply\nformat binary_little_endian 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
      "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
  Bytes b(header.begin(), header.end());
  for (const auto& c : kCorners)
    for (float v : c) PutFloat(&b, v);
  // The list length is a single byte, as the header says uchar, while the indices after it take
  // four bytes each.
  b.push_back(4);
  for (std::uint32_t i = 0; i < 4; ++i) PutU32(&b, i);
  return b;
}

std::string OffSquare() {
  std::ostringstream o;
  // The counts are vertices, faces and edges, the last given as 0.
  o << "OFF\n4 1 0\n";
  for (const auto& c : kCorners) o << c[0] << " " << c[1] << " " << c[2] << "\n";
  o << "4 0 1 2 3\n";
  return o.str();
}

// Merges equal corners into shared vertices. The faces are gathered in a stream of their own
// because the vertex count must come first in the file and is known only after the last triangle.
// The two triangles of SquareTriangles give four vertices and the faces "3 0 1 2" and "3 0 2 3".
std::string OffTriangles(const std::vector<Triangle>& triangles) {
  std::vector<std::array<float, 3>> corners;
  std::ostringstream faces;
  for (const Triangle& t : triangles) {
    faces << "3";
    for (int c = 0; c < 3; ++c) {
      const std::array<float, 3> p = {t.corners[3 * c], t.corners[3 * c + 1], t.corners[3 * c + 2]};
      std::size_t i = 0;
      while (i < corners.size() && corners[i] != p) ++i;
      // The search stops at the size when the corner is new, and that is exactly the index it gets
      // by being appended. Corners match only when all three floats are equal; there is no
      // tolerance. The search is linear, so the cost grows quadratically with large meshes.
      if (i == corners.size()) corners.push_back(p);
      faces << " " << i;
    }
    faces << "\n";
  }
  std::ostringstream o;
  // Nine significant digits are enough to read back the same float, so corners kept apart above
  // stay distinct in the file.
  o.precision(9);
  o << "OFF\n" << corners.size() << " " << triangles.size() << " 0\n";
  for (const auto& p : corners) o << p[0] << " " << p[1] << " " << p[2] << "\n";
  return o.str() + faces.str();
}

std::string ColladaSquare() { return ColladaDocument(""); }

std::string ColladaTexturedSquare(const std::string& image) { return ColladaDocument(image); }

// The result needs no file beside it: both the picture and the geometry are embedded as data URIs.
std::string GltfSquare(const Bytes& png) {
  const Bytes buffer = SquareBuffer();
  std::string j = TexturedGltf("\"uri\": \"data:image/png;base64," + Base64(png) + "\"", "", false);
  j += "  \"buffers\": [{\"byteLength\": " + std::to_string(buffer.size()) +
       ", \"uri\": \"data:application/octet-stream;base64," + Base64(buffer) + "\"}]\n}\n";
  return j;
}

std::string GltfTintedSquare(const Bytes& png, const std::array<float, 4>& factor) {
  std::string j = GltfSquare(png);
  std::ostringstream f;
  f << "\"baseColorFactor\": [" << factor[0] << ", " << factor[1] << ", " << factor[2] << ", " << factor[3] << "], ";
  const std::string texture = "\"baseColorTexture\"";
  // The factor's text ends in a comma, so placing it before the texture member keeps the JSON
  // valid. It depends on TexturedGltf writing that key; if the key were absent, insert would throw
  // std::out_of_range.
  j.insert(j.find(texture), f.str());
  return j;
}

// Has no texture coordinates and no picture; its buffer is laid out as 48 bytes of positions, 64
// of colours and 12 of indices, 124 in all. The byte offsets in the JSON below must follow that
// layout.
std::string GltfVertexColouredSquare(const std::array<float, 4>& colour, const std::array<float, 4>& factor) {
  Bytes b;
  for (const auto& c : kCorners)
    for (float v : c) PutFloat(&b, v);
  // All four corners get the same colour, so interpolation across the square changes nothing.
  for (int v = 0; v < 4; ++v)
    for (float c : colour) PutFloat(&b, c);
  for (unsigned i : kIndices) PutU16(&b, static_cast<std::uint16_t>(i));
  std::ostringstream j;
  j << R"({
  "asset": {"version": "2.0"},
  "scene": 0,
  "scenes": [{"nodes": [0]}],
  "nodes": [{"mesh": 0}],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "COLOR_0": 1}, "indices": 2, "material": 0}]}],
  "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [)" << factor[0] << ", " << factor[1] << ", "
    << factor[2] << ", " << factor[3] << R"(]}}],
  "accessors": [
    {"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3", "min": [-1, -1, 0], "max": [1, 1, 0]},
    {"bufferView": 1, "componentType": 5126, "count": 4, "type": "VEC4"},
    {"bufferView": 2, "componentType": 5123, "count": 6, "type": "SCALAR"}],
  "bufferViews": [
    {"buffer": 0, "byteOffset": 0, "byteLength": 48},
    {"buffer": 0, "byteOffset": 48, "byteLength": 64},
    {"buffer": 0, "byteOffset": 112, "byteLength": 12}],
  "buffers": [{"byteLength": )" << b.size() << ", \"uri\": \"data:application/octet-stream;base64," << Base64(b)
    << "\"}]\n}\n";
  return j.str();
}

// Differs from GltfSquare only in the image, which is referred to by `uri` instead of embedded.
// The text goes into the JSON unescaped, so it must hold no quote or backslash.
std::string GltfSquareWithImageFile(const std::string& uri) {
  const Bytes buffer = SquareBuffer();
  std::string j = TexturedGltf("\"uri\": \"" + uri + "\"", "", false);
  j += "  \"buffers\": [{\"byteLength\": " + std::to_string(buffer.size()) +
       ", \"uri\": \"data:application/octet-stream;base64," + Base64(buffer) + "\"}]\n}\n";
  return j;
}

Bytes GlbSquare(const Bytes& png) {
  Bytes bin = SquareBuffer();
  // The picture starts at byte 92, where view 3 expects it. Zeros then fill the chunk to a
  // multiple of four, as GLB demands; view 3 still states the picture's own length, while the
  // buffer's length includes the filling.
  bin.insert(bin.end(), png.begin(), png.end());
  while (bin.size() % 4) bin.push_back(0);
  std::string json = TexturedGltf("\"bufferView\": 3, \"mimeType\": \"image/png\"", std::to_string(png.size()), true);
  // The buffer has no uri, which in a GLB means the binary chunk. The JSON is padded with spaces,
  // since those are harmless white space at its end.
  json += "  \"buffers\": [{\"byteLength\": " + std::to_string(bin.size()) + "}]\n}\n";
  while (json.size() % 4) json += ' ';
  Bytes glb = {'g', 'l', 'T', 'F'};
  PutU32(&glb, 2);
  // The whole file's length: 12 bytes of header, then 8 bytes of chunk header before each chunk.
  // It must be computed after both paddings; with 1000 bytes of JSON and 100 of data it is 1128.
  PutU32(&glb, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
  PutU32(&glb, static_cast<std::uint32_t>(json.size()));
  PutU32(&glb, 0x4E4F534A);  // "JSON"
  glb.insert(glb.end(), json.begin(), json.end());
  PutU32(&glb, static_cast<std::uint32_t>(bin.size()));
  PutU32(&glb, 0x004E4942);  // "BIN\0"
  glb.insert(glb.end(), bin.begin(), bin.end());
  return glb;
}

std::string GltfTwoNodes() {
  const Bytes buffer = SquareBuffer();
  std::ostringstream j;
  const float s = 0.70710678f;  // sin and cos of 45 degrees: the quaternion of 90 degrees about z
  // Node 1 hangs under node 0, so its half-size square is moved by 2 and spans x from 1.5 to 2.5:
  // corner (1, -1) lands on (2.5, -0.5). Node 2 turns its square, then moves it to x from -3 to
  // -1, taking the same corner to (-1, 1). A loader that drops the parent or swaps the order gives
  // other positions.
  j << R"({
  "asset": {"version": "2.0"},
  "scene": 0,
  "scenes": [{"nodes": [0, 2]}],
  "nodes": [
    {"name": "right", "translation": [2, 0, 0], "children": [1]},
    {"name": "small", "scale": [0.5, 0.5, 0.5], "mesh": 0},
    {"name": "left", "translation": [-2, 0, 0], "rotation": [0, 0, )" << s << ", " << s << R"(], "mesh": 1}],
  "meshes": [
    {"primitives": [{"attributes": {"POSITION": 0}, "indices": 2, "material": 0}]},
    {"primitives": [{"attributes": {"POSITION": 0}, "indices": 2, "material": 1}]}],
  "materials": [
    {"pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}},
    {"pbrMetallicRoughness": {"baseColorFactor": [0, 1, 0, 1]}}],)"
    << kSquareAccessorList << kSquareAccessors << "],\n"
    << "  \"buffers\": [{\"byteLength\": " << buffer.size()
    << ", \"uri\": \"data:application/octet-stream;base64," << Base64(buffer) << "\"}]\n}\n";
  return j.str();
}

namespace {

// The callback for stb_image_write: `context` is the Bytes passed along with it, and each block is
// appended after what is there already.
void AppendBytes(void* context, void* data, int size) {
  auto* bytes = static_cast<Bytes*>(context);
  const auto* p = static_cast<const unsigned char*>(data);
  bytes->insert(bytes->end(), p, p + size);
}

}  // namespace

// Through libjpeg (stb_image_write's JPEG encoder shifts negative numbers,
// which the sanitizers' build refuses).
Bytes JpegBytes(const Picture& topFirst) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // through it. The standard one ends the program on a fatal error.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  // A null buffer of size zero makes libjpeg allocate the memory and let it grow; it then belongs
  // to this function.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(topFirst.width);
  info.image_height = static_cast<JDIMENSION>(topFirst.height);
  // The first three channels of each pixel are taken as RGB, so the picture needs at least three;
  // a fourth is left out.
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first, and the quality
  // afterwards so that it is not overwritten.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(topFirst.width) * 3);
  // jpeg_write_scanlines advances next_scanline, which serves as both the loop's counter and the
  // row to fetch.
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < topFirst.width; ++x)
      for (int c = 0; c < 3; ++c)
        row[static_cast<std::size_t>(3 * x + c)] = topFirst.At(x, static_cast<int>(info.next_scanline))[c];
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  // Finishing flushes the last data and settles `buffer` and `size`, so they may be copied only
  // after this call.
  jpeg_finish_compress(&info);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  // Destroying the compressor does not release the memory destination's buffer.
  std::free(buffer);
  return out;
}

// Writes the triangles without indices, so each three vertices in a row form one face and corners
// are repeated. The scale and rotation stay in the node, with the rotation as x, y, z, w; the
// vertices and normals in the buffer are untransformed.
std::string GltfScaledMesh(const std::vector<Triangle>& triangles, const std::array<float, 3>& scale,
                           const std::array<float, 4>& rotation, bool normals) {
  Bytes buffer;
  // The bounds start inside out so that the first corner replaces both; i % 3 below picks the
  // axis. With no triangles they would stay that way.
  std::array<float, 3> lo = {1e30f, 1e30f, 1e30f}, hi = {-1e30f, -1e30f, -1e30f};
  for (const Triangle& t : triangles)
    for (int i = 0; i < 9; ++i) {
      PutFloat(&buffer, t.corners[i]);
      lo[i % 3] = std::min(lo[i % 3], t.corners[i]);
      hi[i % 3] = std::max(hi[i % 3], t.corners[i]);
    }
  // Where the normals begin, 36 bytes per triangle; it serves as the length of view 0 and the
  // offset of view 1.
  const std::size_t positionBytes = buffer.size();
  if (normals)
    for (const Triangle& t : triangles)
      for (int i = 0; i < 9; ++i) PutFloat(&buffer, t.normal[i % 3]);
  std::ostringstream j;
  // Nine digits keep the written min and max equal to the floats in the buffer; the default six
  // could round them to other values.
  j.precision(9);
  j << R"({
  "asset": {"version": "2.0"},
  "scene": 0,
  "scenes": [{"nodes": [0]}],
  "nodes": [{"name": "scaled", "scale": [)" << scale[0] << ", " << scale[1] << ", " << scale[2] << R"(], "rotation": [)"
    << rotation[0] << ", " << rotation[1] << ", " << rotation[2] << ", " << rotation[3] << R"(], "mesh": 0}],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 0)" << (normals ? R"(, "NORMAL": 1)" : "") << R"(}}]}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": )" << 3 * triangles.size()
    << R"(, "type": "VEC3", "min": [)" << lo[0] << ", " << lo[1] << ", " << lo[2] << "], \"max\": [" << hi[0] << ", "
    << hi[1] << ", " << hi[2] << "]}";
  if (normals)
    j << R"(, {"bufferView": 1, "componentType": 5126, "count": )" << 3 * triangles.size() << R"(, "type": "VEC3"})";
  j << R"(],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": )" << positionBytes << "}";
  if (normals)
    j << R"(, {"buffer": 0, "byteOffset": )" << positionBytes << R"(, "byteLength": )" << buffer.size() - positionBytes
      << "}";
  j << R"(],
  "buffers": [{"byteLength": )" << buffer.size() << ", \"uri\": \"data:application/octet-stream;base64,"
    << Base64(buffer) << "\"}]\n}\n";
  return j.str();
}

Bytes PngBytes(const Picture& topFirst) {
  Bytes out;
  // The last argument is the distance between rows, here without padding. If encoding fails, the
  // callback is not reached and the result is empty.
  stbi_write_png_to_func(AppendBytes, &out, topFirst.width, topFirst.height, topFirst.channels, topFirst.pixels.data(),
      topFirst.width * topFirst.channels);
  return out;
}

// `nodes` is the inside of the JSON node array, for example {"mesh": 0}. The scene starts at node
// 0 alone, so other nodes must be its descendants to be part of the scene, and mesh 0 is the one
// mesh to refer to.
std::string GltfSquareWithNodes(const std::string& nodes) {
  const Bytes buffer = SquareBuffer();
  std::ostringstream j;
  j << "{\n  \"asset\": {\"version\": \"2.0\"},\n  \"scene\": 0,\n  \"scenes\": [{\"nodes\": [0]}],\n"
    << "  \"nodes\": [" << nodes << "],\n"
    << "  \"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}, \"indices\": 2, \"material\": 0}]}],\n"
    << "  \"materials\": [{\"pbrMetallicRoughness\": {\"baseColorFactor\": [1, 0, 0, 1]}}]," << kSquareAccessorList
    << kSquareAccessors << "],\n"
    << "  \"buffers\": [{\"byteLength\": " << buffer.size()
    << ", \"uri\": \"data:application/octet-stream;base64," << Base64(buffer) << "\"}]\n}\n";
  return j.str();
}

std::string ColladaSquareWithNodes(const std::string& sceneNodes, const std::string& libraryNodes) {
  std::string dae = ColladaSquare();
  const std::string sceneEnd = "</visual_scene>";
  // The extra nodes go in just before the scene's end tag, as siblings after "square-node".
  dae.insert(dae.find(sceneEnd), sceneNodes);
  // The library goes in ahead of the scenes, where the scene's nodes can instance its nodes by id.
  // Empty text adds no library element at all.
  if (!libraryNodes.empty())
    dae.insert(dae.find("<library_visual_scenes>"), "<library_nodes>" + libraryNodes + "</library_nodes>\n  ");
  return dae;
}

}  // namespace kelta_test
