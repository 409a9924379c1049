// MeshWelding: turning the triangles a reader gives, over a vertex table of
// its own, into a Kelta_MeshModel mesh: closed parts wound inside out turned
// round, smooth normals with a crease angle, and vertices that are the same
// in every respect joined. Every step hashes what it compares (positions,
// edges, finished vertices), so the cost grows with the triangles, not with
// their square or with a sort; large meshes are hashed on several threads.
#ifndef KELTA_MESH_WELDING_H
#define KELTA_MESH_WELDING_H

#include "Kelta_MeshModel.h"
#include "internal/LargeMemory.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelta {

// Faces whose normals differ by less than this share their corners'
// normals; sharper edges stay hard. CAD models keep the edges of boxes, 45
// degree chamfers and coarse (8-sided) cylinders; finer tessellations and
// scanned or segmented surfaces come out smooth.
constexpr float kCreaseAngleDegrees = 40.0f;

// Triangles over a vertex table, as read. Positions equal in all three
// coordinates (bit for bit, 0 and -0 alike) are the same point: that is how
// a part's triangles meet.
struct TriangleSoup {
  std::vector<float> positions;          // x, y, z per vertex
  std::vector<float> normals;            // x, y, z per vertex as the file gives them, or empty
  std::vector<float> texCoords;          // u, v per vertex, or empty
  std::vector<unsigned char> colours;    // red, green, blue, alpha per vertex, or empty
  std::vector<std::uint32_t> triangles;  // 3 vertex numbers per triangle, each below the vertex count

  std::size_t VertexCount() const { return positions.size() / 3; }
};

// The welding of one soup: made once, it numbers the soup's points (equal
// positions alike) and lists the corners at each, which both steps use.
class MeshWelder {
public:
  // The soup stays the caller's and must outlive the welder; its triangles'
  // vertex numbers must be below its vertex count. A soup of positions
  // alone (no normals, texture coordinates or colours; an STL file's, one
  // vertex per corner) has its equal positions joined here: its positions
  // become the points, each once, and its triangles number them; what the
  // welding makes of it is the same.
  explicit MeshWelder(TriangleSoup* soup);

  // Turns round every closed part whose signed volume is negative (wound
  // inside out), so that its faces wind counter-clockwise seen from
  // outside. A part is a set of triangles joined through edges; it is
  // closed when every edge of it is used by exactly two of its triangles,
  // in opposite directions. Open parts, parts that are not consistently
  // wound and triangles with two corners at one point are left as they
  // are. Returns how many triangles were turned.
  std::size_t OrientClosedParts();

  // After OrientClosedParts: true when every triangle of the soup (those
  // with two corners at one point aside, which cover nothing) lies on a
  // closed part of non-zero volume, so wound counter-clockwise seen from
  // outside. False before, and for a soup of no triangles.
  bool Closed() const { return closed_; }

  // Fills `mesh` (vertices, normals, texture coordinates and colours where
  // the soup has them, and triangle indices; its primitive, name and
  // material are left alone). Without normals in the soup, each corner gets
  // the normalised sum of the normals of the faces around its point that
  // differ from its own face's by less than `creaseDegrees`. Corners alike
  // in position, normal, texture coordinates and colour become one vertex,
  // numbered in the order of their first use.
  void Weld(float creaseDegrees, Kelta_MeshModel::Mesh* mesh) const;

private:
  void JoinEqualPositions();
  void ListCorners();
  std::size_t CornerCount() const { return soup_.triangles.size() - soup_.triangles.size() % 3; }
  std::uint32_t PointOf(std::size_t corner) const { return point_[soup_.triangles[corner]]; }
  std::uint32_t Point(std::size_t triangle, int corner) const { return PointOf(3 * triangle + corner); }

  TriangleSoup& soup_;
  LargeVector<std::uint32_t> point_;   // per vertex: its point's number
  std::uint32_t points_ = 0;
  LargeVector<std::uint32_t> start_;   // per point: where its corners begin in around_ (one past the last: end)
  LargeVector<std::uint32_t> around_;  // every corner (3 x triangle + 0, 1 or 2), by its point, in corner order
  bool closed_ = false;
};

}  // namespace kelta

#endif
