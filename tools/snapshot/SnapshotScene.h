// SnapshotScene: the scene graph kelta_snapshot draws, and the extent of
// what it draws.
#ifndef KELTA_SNAPSHOT_SCENE_H
#define KELTA_SNAPSHOT_SCENE_H

#include "Kelta_CGeometricObject.h"

#include <vector>

namespace snapshot {

struct Point3 {
  double x = 0, y = 0, z = 0;
};

// Every vertex that drawing the graph from `root` sends to OpenGL, in the
// root's frame. The graph is drawn in OpenGL's feedback mode, which hands
// back the transformed vertices instead of pixels, so the vertices come out
// of the loaders' own drawing: lib3ds node matrices, scene placements and
// all. Vertices farther than about 10^7 units from the origin are clipped
// away. Needs a current context; leaves the matrices, the viewport and the
// culling switch as found.
std::vector<Point3> DrawnVertices(Kelta_CGeometricObject* root);

// The centre of the vertices' bounding box and the radius of the smallest
// sphere about that centre that holds them all. False for no vertices.
bool BoundingSphere(const std::vector<Point3>& vertices, Point3* centre, double* radius);

}  // namespace snapshot

#endif
