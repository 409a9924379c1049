// Model files of the formats the assimp loader reads, written in code: the
// test square in each, a glTF with two meshes under transformed nodes, and
// PNG pictures.
//
// The test square lies in the plane z = 0 with corners (-1, -1), (1, -1),
// (1, 1), (-1, 1), its normal +z, texture coordinates (0, 0) at (-1, -1)
// and (1, 1) at (1, 1) (OpenGL's convention; glTF's files store them the
// other way up, as glTF wants). Two triangles, four distinct vertices.
#ifndef KELTA_ASSIMP_FIXTURES_H
#define KELTA_ASSIMP_FIXTURES_H

#include "KeltaImageFixtures.h"

#include <array>
#include <string>
#include <vector>

namespace kelta_test {

using Bytes = std::vector<unsigned char>;

struct Triangle {
  std::array<float, 9> corners;  // x, y, z of three corners
  std::array<float, 3> normal = {0, 0, 1};  // the facet normal an STL file gives
};

// The square as its two triangles, counter-clockwise seen from +z.
std::vector<Triangle> SquareTriangles();

// OBJ: the square as one quad face with texture coordinates, drawn with
// material "paint" from `mtllib` (no mtllib line when empty).
std::string ObjSquare(const std::string& mtllib);
// MTL: material "paint" of diffuse colour `kd` ("1 0 0"), with map_Kd
// `map` when not empty.
std::string MtlPaint(const std::string& kd, const std::string& map);

std::string StlAscii(const std::vector<Triangle>& triangles);
Bytes StlBinary(const std::vector<Triangle>& triangles);
std::string PlyAsciiSquare();
// OFF: the triangles, corners at the same position written once.
std::string OffTriangles(const std::vector<Triangle>& triangles);
Bytes PlyBinarySquare();  // little-endian
std::string OffSquare();
// Collada: the square, material of diffuse colour (0.2, 0.6, 1).
std::string ColladaSquare();
// Collada: the square with the picture file `image` as its diffuse texture.
std::string ColladaTexturedSquare(const std::string& image);

// glTF 2.0 of the square whose base-colour texture is `png`, embedded as a
// data URI (the buffer too), without normals.
std::string GltfSquare(const Bytes& png);
// The same with the picture in a file of its own beside the model, named
// by the image's uri.
std::string GltfSquareWithImageFile(const std::string& uri);
// The same with a base colour factor (red, green, blue, alpha) on the
// texture.
std::string GltfTintedSquare(const Bytes& png, const std::array<float, 4>& factor);
// glTF 2.0 of the square without texture whose vertices all have the
// COLOR_0 `colour` and whose material has the base colour factor `factor`.
std::string GltfVertexColouredSquare(const std::array<float, 4>& colour, const std::array<float, 4>& factor);
// The same as a GLB, the PNG in its binary chunk.
Bytes GlbSquare(const Bytes& png);
// glTF 2.0 of the square (plain red) with the nodes given as the JSON text
// of the "nodes" array; the scene's root is node 0, which should draw mesh
// 0 somewhere below it.
std::string GltfSquareWithNodes(const std::string& nodes);
// Collada of the square whose visual scene holds `sceneNodes` (XML text of
// its nodes; "#square" is the geometry to instance) besides the square's
// node, and which has a library_nodes of `libraryNodes` when not empty.
std::string ColladaSquareWithNodes(const std::string& sceneNodes, const std::string& libraryNodes);
// glTF 2.0 of two squares under transformed nodes, materials red and green:
// the red one under a node moved by (2, 0, 0) and a child scaled by 0.5, the
// green one under a node moved by (-2, 0, 0) and turned 90 degrees about z.
std::string GltfTwoNodes();
// glTF 2.0 of the triangles (positions, no indices) as one mesh under a
// node scaled by `scale` and then turned by the unit quaternion `rotation`
// (x, y, z, w), as glTF writes it; with `normals`, each corner has its
// triangle's `normal` as its NORMAL, else the file has no normals.
std::string GltfScaledMesh(const std::vector<Triangle>& triangles, const std::array<float, 3>& scale,
                           const std::array<float, 4>& rotation = {0, 0, 0, 1}, bool normals = false);

// A PNG file of the picture, whose rows are given top row first.
Bytes PngBytes(const Picture& topFirst);
// A JPEG file of a 3-channel picture (quality 95), rows top row first.
Bytes JpegBytes(const Picture& topFirst);

}  // namespace kelta_test

#endif
